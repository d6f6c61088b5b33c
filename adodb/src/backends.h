// Opening a physical connection of each backend. Each checks the login first
// and throw adodb::Error when the database cannot be reached or refuses it;
// a wrong password and an unknown user give the same message.
#pragma once

#include <memory>
#include <string>

#include "session.h"

namespace adodb::detail {

inline constexpr const char* login_refused = "login refused: unknown user or wrong password";

// `path` is an existing catalogue file; it is never created. The user and the
// password are UTF-8. With `verify_afresh` the password's slow hash is checked
// even when this process verified the same login against the same stored hash.
std::unique_ptr<Session> OpenSqliteSession(const std::string& path, const std::string& user,
                                           const std::string& password, bool verify_afresh = false);

// `uri` comes from the names file; user and password are passed beside it as
// connection parameters of their own, never pasted into it.
std::unique_ptr<Session> OpenPostgresSession(const std::string& uri, const std::string& user,
                                             const std::string& password);

// `connection_string` comes from the names file (an ODBC connection string
// without credentials); the client adds user and password as UID and PWD.
std::unique_ptr<Session> OpenOdbcSession(const std::string& connection_string, const std::string& user,
                                         const std::string& password);

}  // namespace adodb::detail
