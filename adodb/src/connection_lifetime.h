// How long a pooled connection to a database server is trusted with the login
// it was opened with. The server checks a login only when a connection is
// made; whether the role still exists with that password only a new
// connection can tell. So a connection older than the lifetime is closed
// instead of handed out again, and a dropped role or a changed password stops
// serving within it. Both server backends (PostgreSQL, ODBC) keep one; the
// lifetime is the client's (ClientSettings::connection_lifetime).
#pragma once

#include <chrono>

namespace adodb::detail {

// When one connection stops being trusted: LIFETIME after it is made.
class LoginAge {
 public:
  explicit LoginAge(std::chrono::seconds lifetime)
      : expires_(std::chrono::steady_clock::now() + lifetime) {}
  bool WithinLifetime() const { return std::chrono::steady_clock::now() < expires_; }

 private:
  std::chrono::steady_clock::time_point expires_;
};

}  // namespace adodb::detail
