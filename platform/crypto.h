// The few cryptographic primitives the login and the database client need,
// from the platform: libsodium on Linux, the system's cryptography API
// (BCrypt) on Windows. Keys and digests never leave the process, so the two
// need not give the same digests; each gives the same kind of guarantee.
#pragma once

#include <cstddef>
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

}  // namespace platform
