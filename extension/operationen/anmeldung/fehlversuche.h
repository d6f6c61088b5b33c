// Failed logins per client address, so that the login page cannot be used to
// guess passwords at database speed: past the limit within the window, the
// address's logins are refused without being tried until the window ends. An
// address is kept only as a keyed digest, never in the clear. A request
// whose server names no client address, or a loopback address, is not counted.
// The Site holds the record of the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "operationen/anmeldung/anmeldeeinstellungen.h"

namespace operationen {

class FailedLogins {
 public:
  using Clock = std::chrono::steady_clock;

  FailedLogins();
  ~FailedLogins();
  FailedLogins(const FailedLogins&) = delete;
  FailedLogins& operator=(const FailedLogins&) = delete;

  // True when `address` has used up its failures in the current window.
  bool IsBlocked(std::string_view address, const LoginSettings& limits,
                 Clock::time_point now = Clock::now());
  // Counts one failed login of `address`; the first failure opens the window.
  void CountFailure(std::string_view address, const LoginSettings& limits,
                    Clock::time_point now = Clock::now());
  // A successful login clears the address's failures.
  void Forget(std::string_view address);

 private:
  class Record;
  std::unique_ptr<Record> record_;
};

}  // namespace operationen
