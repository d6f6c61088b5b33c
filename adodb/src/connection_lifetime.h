// How long a pooled connection to a database server is trusted with the login
// it was opened with. The server checks a login only when a connection is
// made; whether the role still exists with that password only a new
// connection can tell. So a connection older than the lifetime is closed
// instead of handed out again, and a dropped role or a changed password stops
// serving within it. Both server backends (PostgreSQL, ODBC) keep one.
#pragma once

#include <chrono>

namespace adodb::detail {

// QORN_PG_CONNECTION_LIFETIME_SECONDS gives it in seconds (at least 1), read
// once; the default is five minutes.
std::chrono::steady_clock::duration ConnectionLifetime();

// When one connection was made, and whether its login is still trusted.
class LoginAge {
 public:
  bool WithinLifetime() const { return std::chrono::steady_clock::now() - opened_ < ConnectionLifetime(); }

 private:
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
};

}  // namespace adodb::detail
