// The few cryptographic primitives the login and the database client need,
// from the platform: libsodium on Linux, the system's cryptography API
// (BCrypt) on Windows. Keys and digests never leave the process, so the two
// need not give the same digests; each gives the same kind of guarantee.
// Sealing secrets (for a session store several hosts share) is Linux's alone:
// the Windows build has no such store.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Bytes of the key KeyedDigest takes; digests are at most kMaxDigestBytes.
inline constexpr std::size_t kDigestKeyBytes = 32;
inline constexpr std::size_t kMaxDigestBytes = 32;

// Fills `out` from the system's cryptographic random source; throws
// std::runtime_error when it cannot start.
void RandomBytes(std::span<unsigned char> out);

// A keyed digest of `text` (out.size() bytes, at most kMaxDigestBytes).
void KeyedDigest(std::span<const unsigned char, kDigestKeyBytes> key, std::string_view text,
                 std::span<unsigned char> out);

// Whether the two equally long byte runs are equal, in time that does not
// depend on where they differ.
bool EqualInConstantTime(const unsigned char* a, const unsigned char* b, std::size_t size);

// Overwrites the bytes in a way the optimizer does not remove.
void Wipe(void* bytes, std::size_t size);

// URL-safe base64 without padding ('-' and '_' for '+' and '/').
std::string UrlSafeBase64(std::span<const unsigned char> bytes);

// Bytes of the key SealSecret and OpenSecret take.
inline constexpr std::size_t kSecretKeyBytes = 32;

// Whether this build seals secrets: true on Linux (libsodium's secretbox),
// false on Windows.
bool CanSealSecrets();

// `secret` sealed with `key` as URL-safe base64 text: a random nonce, then the
// secret encrypted and authenticated. Throws std::runtime_error where
// CanSealSecrets() is false.
std::string SealSecret(std::span<const unsigned char, kSecretKeyBytes> key,
                       std::string_view secret);

// The secret that SealSecret sealed into `sealed` with `key`; nullopt when it
// was sealed with another key, was changed, or is no sealed text at all.
std::optional<std::string> OpenSecret(std::span<const unsigned char, kSecretKeyBytes> key,
                                      std::string_view sealed);

}  // namespace platform
