// Statement texts as the server behind an ODBC driver reads them. The texts
// are one for every backend; where a server's SQL differs from their meaning,
// the text is adapted here, by the server's name the driver reported at
// connect. Drivers may also run a text of several statements one after
// another, which the other backends refuse: such a text is refused here too.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace adodb::detail {

// The servers whose SQL needs adapting (the same adaptations as their own
// backends), and all others, whose statements run as written.
enum class OdbcDialect { Other, Postgres, Sqlite };

// From the driver's SQL_DBMS_NAME.
OdbcDialect DialectOf(std::string_view dbms_name);

// What a new connection to this server runs first, so that the texts mean
// there what they mean on the server's own backend (on SQLite, that backend's
// connection settings).
std::span<const char* const> ConnectStatements(OdbcDialect dialect);

// What one pass over the text finds outside literals, quoted names and
// comments: its '?' placeholders, and whether a ';' is followed by more than
// blanks and comments (a second statement).
struct StatementShape {
  std::size_t placeholders = 0;
  bool several = false;
};
StatementShape ShapeOf(std::string_view statement);

// The statement for this server, with the meaning the texts are written in.
std::string AdaptedStatement(std::string_view statement, OdbcDialect dialect);

// A statement the server answers at once without touching any table, for the
// liveness check of an idle connection.
const char* PingStatement(std::string_view dbms_name);

}  // namespace adodb::detail
