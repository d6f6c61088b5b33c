// A keyed digest (platform/crypto.h) with a key made at start that never leaves memory:
// what the session table and the failed-login record keep instead of an
// identifier or a client address, so neither is held in the clear.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/crypto.h"

namespace operationen {

template <std::size_t Bytes>
class KeyedDigest {
  static_assert(Bytes <= platform::kMaxDigestBytes);

 public:
  using Digest = std::array<unsigned char, Bytes>;

  KeyedDigest() { platform::RandomBytes(key_); }

  Digest Of(std::string_view text) const {
    Digest digest;
    platform::KeyedDigest(key_, text, digest);
    return digest;
  }

 private:
  std::array<unsigned char, platform::kDigestKeyBytes> key_{};  // random per process
};

}  // namespace operationen
