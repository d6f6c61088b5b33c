// A keyed BLAKE2b digest with a key made at start that never leaves memory:
// what the session table and the failed-login record keep instead of an
// identifier or a client address, so neither is held in the clear.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace operationen {

template <std::size_t Bytes>
class KeyedDigest {
 public:
  using Digest = std::array<unsigned char, Bytes>;

  KeyedDigest() {
    if (sodium_init() < 0) throw std::runtime_error("the random source cannot start");
    randombytes_buf(key_.data(), key_.size());
  }

  Digest Of(std::string_view text) const {
    Digest digest;
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), key_.data(), key_.size());
    return digest;
  }

 private:
  std::array<unsigned char, crypto_generichash_KEYBYTES> key_{};  // random per process
};

}  // namespace operationen
