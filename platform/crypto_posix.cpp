// The cryptographic primitives on Linux: libsodium (BLAKE2b for the digest,
// XSalsa20-Poly1305 secretbox for sealed secrets).
#include "platform/crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace platform {
namespace {

// Wraps libsodium calls in span and string signatures. Filling with random bytes and sealing first
// make sure the library is initialised. Sealing builds one buffer of nonce, MAC and ciphertext and
// turns it into base64; opening decodes that text and splits it at the same offsets, so both
// directions depend on the one overhead constant.
static_assert(kDigestKeyBytes == crypto_generichash_KEYBYTES);
static_assert(kMaxDigestBytes <= crypto_generichash_BYTES_MAX);
static_assert(kSecretKeyBytes == crypto_secretbox_KEYBYTES);

// Nonce, then MAC and ciphertext: what a sealed text holds in base64.
constexpr std::size_t kSealOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

// sodium_init returns 1 when the library is already initialised, so calling this before each use
// is harmless; a negative result is the failure.
void Start() {
  if (sodium_init() < 0) throw std::runtime_error("the random source cannot start");
}

}  // namespace

void RandomBytes(std::span<unsigned char> out) {
  Start();
  randombytes_buf(out.data(), out.size());
}

void KeyedDigest(std::span<const unsigned char, kDigestKeyBytes> key, std::string_view text,
                 std::span<unsigned char> out) {
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), key.data(), key.size());
}

bool EqualInConstantTime(const unsigned char* a, const unsigned char* b, std::size_t size) {
  return sodium_memcmp(a, b, size) == 0;
}

void Wipe(void* bytes, std::size_t size) { sodium_memzero(bytes, size); }

std::string UrlSafeBase64(std::span<const unsigned char> bytes) {
  std::string text(
      sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The length macro counts a terminating NUL: 3 bytes give 4 characters in a buffer of 5. Cutting
  // at the first NUL leaves just the text.
  text.resize(text.find('\0'));
  return text;
}

bool CanSealSecrets() { return true; }

std::string SealSecret(std::span<const unsigned char, kSecretKeyBytes> key,
                       std::string_view secret) {
  Start();
  std::string box(kSealOverhead + secret.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
  // MAC and ciphertext go behind the nonce. With a 24-byte nonce and a 16-byte MAC, a 5-byte
  // secret makes a 45-byte box, hence 60 characters of text.
  crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), bytes,
                        key.data());
  std::string text = UrlSafeBase64(std::span<const unsigned char>(bytes, box.size()));
  return text;
}

std::optional<std::string> OpenSecret(std::span<const unsigned char, kSecretKeyBytes> key,
                                      std::string_view sealed) {
  std::string box(sealed.size(), '\0');  // base64 is longer than what it holds
  std::size_t length = 0;
  // The length test must come before the subtraction below: an unsigned length under the overhead
  // would wrap to a huge size. A length equal to the overhead can still open, to an empty secret.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.data(),
                        sealed.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      length < kSealOverhead)
    return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(box.data());
  std::string secret(length - kSealOverhead, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                 bytes + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, bytes, key.data()) != 0)
    return std::nullopt;
  return secret;
}

}  // namespace platform
