// The cryptographic primitives on Windows: the system's cryptography API
// (BCrypt), HMAC-SHA256 for the keyed digest.
#include "platform/crypto.h"

// windows.h before bcrypt.h, which needs its types.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace platform {
namespace {

// Builds the primitives from BCrypt calls and turns failing statuses into exceptions. A keyed
// digest runs through a short-lived object that owns the BCrypt handles, and its result is cut to
// the size the caller asked for. Comparison and base64 are written out by hand here, while sealing
// is refused and opening yields nothing.
constexpr std::size_t kSha256Bytes = 32;
static_assert(kMaxDigestBytes <= kSha256Bytes);

// NTSTATUS is signed: warnings and errors are negative, success and informational codes are not.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// An HMAC algorithm handle and one hash object, closed when done.
class Hmac {
 public:
  explicit Hmac(std::span<const unsigned char> key) {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                               BCRYPT_ALG_HANDLE_HMAC_FLAG)))
      throw std::runtime_error("the keyed digest cannot start");
    if (!Succeeded(BCryptCreateHash(algorithm_, &hash_, nullptr, 0,
                                    const_cast<unsigned char*>(key.data()),
                                    static_cast<ULONG>(key.size()), 0))) {
      // A constructor that throws gets no destructor call, so the provider opened above must be
      // closed by hand.
      BCryptCloseAlgorithmProvider(algorithm_, 0);
      throw std::runtime_error("the keyed digest cannot start");
    }
  }
  ~Hmac() {
    // The hash object belongs to the provider, so it goes first.
    BCryptDestroyHash(hash_);
    BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  // A copy would close the same two handles a second time.
  Hmac(const Hmac&) = delete;
  Hmac& operator=(const Hmac&) = delete;

  // Finishing ends the hash object, which was not created as reusable, so one Hmac serves one
  // text. BCryptFinishHash wants a buffer of exactly the digest's length.
  std::array<unsigned char, kSha256Bytes> Of(std::string_view text) {
    std::array<unsigned char, kSha256Bytes> digest{};
    if (!Succeeded(BCryptHashData(hash_,
                                  reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                                  static_cast<ULONG>(text.size()), 0)) ||
        !Succeeded(BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0)))
      throw std::runtime_error("the keyed digest failed");
    return digest;
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

void RandomBytes(std::span<unsigned char> out) {
  // The null algorithm handle is allowed only together with the system-preferred flag.
  if (!Succeeded(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                 BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("the random source cannot start");
}

void KeyedDigest(std::span<const unsigned char, kDigestKeyBytes> key, std::string_view text,
                 std::span<unsigned char> out) {
  Hmac hmac(key);
  const auto digest = hmac.Of(text);
  // A shorter output takes the leading bytes: 16 requested means the first 16 of 32.
  std::copy_n(digest.begin(), std::min(out.size(), digest.size()), out.begin());
}

bool EqualInConstantTime(const unsigned char* a, const unsigned char* b, std::size_t size) {
  volatile unsigned char difference = 0;
  // Differing bits pile up through OR with no early exit, so the loop runs `size` times wherever
  // the first difference lies.
  for (std::size_t i = 0; i < size; ++i)
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

void Wipe(void* bytes, std::size_t size) { SecureZeroMemory(bytes, size); }

std::string UrlSafeBase64(std::span<const unsigned char> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // Four thirds of the size, rounded up: 1 byte needs 2 characters, 2 need 3, 3 need 4.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned value =
        (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(value >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes left over are padded with zero bits and give two or three characters. A
  // single 0xFF becomes 0xFF0000, whose top two groups are 63 and 48: "_w".
  if (rest > 0) {
    const unsigned value =
        (unsigned{bytes[i]} << 16) | (rest == 2 ? unsigned{bytes[i + 1]} << 8 : 0u);
    text += kAlphabet[(value >> 18) & 63];
    text += kAlphabet[(value >> 12) & 63];
    if (rest == 2) text += kAlphabet[(value >> 6) & 63];
  }
  return text;
}

// No session store in this build: nothing is sealed.
bool CanSealSecrets() { return false; }

std::string SealSecret(std::span<const unsigned char, kSecretKeyBytes>, std::string_view) {
  throw std::runtime_error("secrets are not sealed in this build");
}

// Answers as for a text that does not open, so callers need no exception handling here, unlike
// with SealSecret.
std::optional<std::string> OpenSecret(std::span<const unsigned char, kSecretKeyBytes>,
                                      std::string_view) {
  return std::nullopt;
}

}  // namespace platform
