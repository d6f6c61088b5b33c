// Opening a physical connection of each backend. Each checks the login first
// and throw adodb::Error when the database cannot be reached or refuses it;
// a wrong password and an unknown user give the same message.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "session.h"

namespace adodb::detail {

inline constexpr const char* login_refused = "login refused: unknown user or wrong password";

// A failed connect through a driver that reports a refused login and an
// unreachable server alike (PostgreSQL's ODBC driver says SQLSTATE 08001 for
// both): says nothing of whether the data source works.
inline constexpr const char* login_refused_or_unreachable =
    "login refused, or the data source cannot be reached (the driver does not say which)";

// Whether a user and a password can be handed to a backend as they are: a
// value that is empty or holds a NUL would reach the server cut short or not
// at all, and libpq, an ODBC driver or its DSN would fill in one of its own
// (a password file, PGPASSWORD, the DSN's stored login). Each backend refuses
// such a login with login_refused before it connects.
inline bool IsUsableLogin(std::string_view user, std::string_view password) {
  return !user.empty() && !password.empty() && user.find('\0') == std::string_view::npos &&
         password.find('\0') == std::string_view::npos;
}

// `path` is an existing catalogue file; it is never created. The user and the
// password are UTF-8. With `verify_afresh` the password's slow hash is checked
// even when this process verified the same login against the same stored hash.
std::unique_ptr<Session> OpenSqliteSession(const std::string& path, const std::string& user,
                                           const std::string& password, bool verify_afresh = false);

// `uri` comes from the names file; user and password are passed beside it as
// connection parameters of their own, never pasted into it, and nothing of the
// login is taken from libpq's environment or files (postgres_location.h).
std::unique_ptr<Session> OpenPostgresSession(const std::string& uri, const std::string& user,
                                             const std::string& password);

// `connection_string` comes from the names file (an ODBC connection string
// without credentials); the client adds user and password as UID and PWD.
std::unique_ptr<Session> OpenOdbcSession(const std::string& connection_string, const std::string& user,
                                         const std::string& password);

}  // namespace adodb::detail
