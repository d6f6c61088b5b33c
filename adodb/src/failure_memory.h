// Logins that failed to open, remembered for a few seconds, so that a stored
// wrong login does not cost one password check (or one connect to a dead
// server) per request. A login is known by the pool's key (the names-file
// entry and the login, whatever the spelling of the setting) and remembered
// only as a keyed hash of it: the password never stays in memory here. One
// per adodb::Client.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto.h"

namespace adodb::detail {

class FailureMemory {
 public:
  FailureMemory();

  // The message of the failure when the login of this key failed a moment ago.
  std::optional<std::string> Find(std::string_view key);

  void Add(std::string_view key, const std::string& why);

  // Forgets the failure of this key: a connect of its login went through, so
  // the server is back (or the account was mended), and no Open of it may be
  // refused by what failed a moment before.
  void Remove(std::string_view key);

  // Forgets every failure (tests use it; so may an administrator's reload).
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  using Digest = std::array<unsigned char, 16>;
  struct Failure {
    Clock::time_point until;
    std::string why;
  };

  Digest DigestOf(std::string_view key) const;

  std::array<unsigned char, platform::kDigestKeyBytes> key_{};  // random per client
  std::mutex lock_;                                             // guards failures_
  std::map<Digest, Failure> failures_;
};

}  // namespace adodb::detail
