// The statement count and placeholders from the client's one SQL scanner;
// the dialects' adaptations are those of the other backends.
#include "odbc_statement.h"

#include "ascii.h"
#include "sql_tokens.h"
#include "statement_dialect.h"

namespace adodb::detail {
namespace {

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

// Matches by prefix, so a name with more words after it still counts. An empty name is shorter
// than each prefix and ends as Other.
OdbcDialect DialectOf(std::string_view dbms_name) {
  if (StartsWithIgnoringCase(dbms_name, "PostgreSQL")) return OdbcDialect::Postgres;
  if (StartsWithIgnoringCase(dbms_name, "SQLite")) return OdbcDialect::Sqlite;
  return OdbcDialect::Other;
}

std::span<const char* const> ConnectStatements(OdbcDialect dialect) {
  if (dialect == OdbcDialect::Sqlite) return SqliteConnectionSettings();
  return {};
}

StatementShape ShapeOf(std::string_view statement) {
  StatementShape shape;
  // Once set it stays set. "SELECT 1;;" is still one statement, because a semicolon only sets the
  // flag, while in "a; b" the token b makes it several.
  bool after_semicolon = false;
  for (const SqlToken& token : SqlTokens(statement)) {
    if (!token.IsSignificant()) continue;
    if (token.IsSymbol(';')) {
      after_semicolon = true;
      continue;
    }
    if (after_semicolon) shape.several = true;
    // Placeholders behind a semicolon count too, so the number covers the whole text.
    if (token.kind == SqlToken::Kind::Placeholder) ++shape.placeholders;
  }
  return shape;
}

std::string AdaptedStatement(std::string_view statement, OdbcDialect dialect) {
  switch (dialect) {
    case OdbcDialect::Postgres: return LikeWithoutEscape(statement);
    case OdbcDialect::Sqlite: return OrderWithNullsLast(statement);
    // Leaves the switch for the plain copy below.
    case OdbcDialect::Other: break;
  }
  return std::string(statement);
}

const char* PingStatement(std::string_view dbms_name) {
  // Oracle and DB2 both map to OdbcDialect::Other, so the choice goes by the name itself. Neither
  // takes a bare SELECT 1 in every release.
  if (StartsWithIgnoringCase(dbms_name, "Oracle")) return "SELECT 1 FROM DUAL";
  if (StartsWithIgnoringCase(dbms_name, "DB2")) return "VALUES 1";
  return "SELECT 1";
}

}  // namespace adodb::detail
