// The SQLite backend's memory of verified logins, kept by the adodb::Client
// (client_state.h) so that it lives as long as the client's pool.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/crypto.h"

namespace adodb::detail {

// Logins a client has verified on its SQLite catalogues, so that a further physical connection for
// the same catalogue, user and password (when more requests run at once than
// the pool keeps idle) costs no second slow hash. An entry is a keyed digest of
// the three — the key is made at start and never leaves memory, so the digest
// tells nothing of the password — together with the stored hash it was
// verified against: a changed password is verified afresh.
class VerifiedLogins {
 public:
  VerifiedLogins() {
    try {
      platform::RandomBytes(key_);
    } catch (const std::runtime_error&) {
      key_.fill(0);
    }
  }

  std::string Digest(const std::string& path, const std::string& user,
                     const std::string& password) const {
    std::string message;
    for (const std::string* part : {&path, &user, &password}) {
      // Each part with its length first, so no two triples run together alike.
      const std::uint64_t length = part->size();
      char length_bytes[sizeof length];
      std::memcpy(length_bytes, &length, sizeof length);
      message.append(length_bytes, sizeof length_bytes);
      message += *part;
    }
    std::array<unsigned char, digest_bytes> out{};
    platform::KeyedDigest(key_, message, out);
    platform::Wipe(message.data(), message.size());  // it held the password
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
  }

  bool Knows(const std::string& digest, const std::string& stored_hash) {
    std::lock_guard guard(lock_);
    const auto found = verified_.find(digest);
    return found != verified_.end() && found->second == stored_hash;
  }

  void Remember(const std::string& digest, const std::string& stored_hash) {
    std::lock_guard guard(lock_);
    // A bound on memory: a site has a handful of logins; past the bound the
    // memory starts over and the next logins are verified again.
    if (verified_.size() >= max_entries) verified_.clear();
    verified_[digest] = stored_hash;
  }

 private:
  static constexpr std::size_t digest_bytes = 32;
  static constexpr std::size_t max_entries = 1024;
  std::array<unsigned char, platform::kDigestKeyBytes> key_{};
  std::mutex lock_;                                        // guards verified_
  std::unordered_map<std::string, std::string> verified_;  // digest → the stored hash it matched
};

}  // namespace adodb::detail
