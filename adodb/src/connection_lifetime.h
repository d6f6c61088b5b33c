// How long a pooled connection to a database server is trusted with the login
// it was opened with. The server checks a login only when a connection is
// made; whether the role still exists with that password only a new
// connection can tell. So a connection older than the lifetime is closed
// instead of handed out again, and a dropped role or a changed password stops
// serving within it. Both server backends (PostgreSQL, ODBC) keep one.
#pragma once

#include <chrono>
#include <optional>

#include "adodb/adodb.h"
#include "checked.h"

namespace adodb::detail {

// The lifetime a value of QORN_PG_CONNECTION_LIFETIME_SECONDS gives: a whole
// number of seconds from 1 to ten years; the default of five minutes for an
// absent (null) or empty one; nothing for any other text.
std::optional<std::chrono::seconds> ConnectionLifetimeFrom(const char* text);

// The lifetime the environment sets, or why its value is refused. A client
// reads it once, when it is made (ClientState).
Checked<std::chrono::seconds> ConnectionLifetimeOfEnvironment();

// When one connection stops being trusted. Made before the connect, so that
// a wrong setting refuses it untried: LIFETIME is the client's.
class LoginAge {
 public:
  explicit LoginAge(const Checked<std::chrono::seconds>& lifetime)
      : expires_(std::chrono::steady_clock::now() + Trusted(lifetime)) {}
  bool WithinLifetime() const { return std::chrono::steady_clock::now() < expires_; }

 private:
  static std::chrono::seconds Trusted(const Checked<std::chrono::seconds>& lifetime) {
    if (!lifetime) throw Error(lifetime.reason());
    return *lifetime;
  }
  std::chrono::steady_clock::time_point expires_;
};

}  // namespace adodb::detail
