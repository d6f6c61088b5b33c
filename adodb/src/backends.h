// The backend table: every backend the client speaks, one row each, and the
// only place that tells them apart. The names file, the connect, the check of
// the schema version and the copy's ends go through the row a location names;
// a new backend is one folder under backends/ with its row, one line in
// backends.cpp, and its entry in the conformance suite. A file backend's row
// also opens the administrator's session (open_file) the catalogue tools use.
//
// Opening a physical connection checks the login first and throws
// adodb::Error when the database cannot be reached or refuses it; a wrong
// password and an unknown user give the same message.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "checked.h"
#include "file_session.h"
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

struct ClientState;

// What a backend's open is handed: the client it opens for, the row's target,
// and the login in UTF-8. With `verify_afresh` a backend that remembers
// verified logins checks the password anew all the same.
struct OpenRequest {
  ClientState& client;
  const std::string& target;
  const std::string& user;
  const std::string& password;
  bool verify_afresh = false;
};

struct Backend {
  // The backend's name in the table, for tests and readers.
  std::string_view name;
  // The beginnings of a location that pick this row.
  std::span<const std::string_view> prefixes;
  // Whether a location no row's prefix names is this row's (for it to refuse
  // in its own words when it is nothing it knows).
  bool takes_the_rest;
  // A database server reached over the network (its connections age out, the
  // copy asks for a login), rather than a file the client opens itself.
  bool is_server;
  // The server is PostgreSQL, known from the row alone (behind ODBC it may be
  // any, and is asked): the copy takes its transaction and TRUNCATE.
  bool is_postgresql;
  // Checks a whole location (a names-file line's right side, blanks dropped)
  // and gives the target the open is handed; a relative path is taken from
  // FOLDER. A refusal says what is wrong in words that never repeat the
  // location (a typo may have put a password there).
  Checked<std::string> (*place)(std::string_view location, std::string_view folder);
  std::unique_ptr<Session> (*open)(const OpenRequest& request);
  // The schema version the catalogue behind the session records; 0 when it
  // records none.
  std::int64_t (*read_version)(Session& session);
  // A file backend's administrator session on the file TARGET names, opened
  // without a login check (admin.h's FileSession); none for a server.
  std::unique_ptr<FileSession> (*open_file)(const std::string& target) = nullptr;
};

// The rows, in the order the names file tries their prefixes.
std::span<const Backend* const> Backends();

// The row a location names: the first whose prefix it begins with, or the
// row that takes the rest.
const Backend& BackendFor(std::string_view location);

// Each backend's row, from its folder.
const Backend& SqliteBackend();
const Backend& PostgresBackend();
const Backend& OdbcBackend();

// The row the catalogue tools take a bare file's path for.
const Backend& FileBackend();

}  // namespace adodb::detail
