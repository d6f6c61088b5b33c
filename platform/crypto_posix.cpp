// The cryptographic primitives on Linux: libsodium (BLAKE2b for the digest).
#include "platform/crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace platform {
namespace {

static_assert(kDigestKeyBytes == crypto_generichash_KEYBYTES);
static_assert(kMaxDigestBytes <= crypto_generichash_BYTES_MAX);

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
  text.resize(text.find('\0'));
  return text;
}

}  // namespace platform
