// One pass over the statement text for the statement count; the dialect's
// own adaptations beside it.
#include "odbc_statement.h"

#include "ascii.h"

namespace adodb::detail {
namespace {

// Scans a statement once, stepping over quoted text and comments whole, so that only a '?' or ';'
// in plain SQL affects its shape. Separate helpers match the start of a DBMS name, ignoring case,
// to pick the dialect and the ping statement.
bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// The index after the literal, quoted name or comment starting at `at`, or
// `at` itself when none starts there.
std::size_t SkipQuotedOrComment(std::string_view s, std::size_t at) {
  const char c = s[at];
  if (c == '\'' || c == '"') {
    std::size_t j = at + 1;
    while (j < s.size()) {
      if (s[j] == c) {
        // A doubled quote stays inside: 'it''s' is skipped as one literal.
        if (j + 1 < s.size() && s[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    // Unclosed text runs to the end, so no '?' in it counts.
    return s.size();
  }
  if (c == '-' && at + 1 < s.size() && s[at + 1] == '-') {
    const std::size_t newline = s.find('\n', at);
    return newline == std::string_view::npos ? s.size() : newline + 1;
  }
  if (c == '/' && at + 1 < s.size() && s[at + 1] == '*') {
    const std::size_t end = s.find("*/", at + 2);
    return end == std::string_view::npos ? s.size() : end + 2;
  }
  return at;
}

}  // namespace

OdbcDialect DialectOf(std::string_view dbms_name) {
  return StartsWithIgnoringCase(dbms_name, "PostgreSQL") ? OdbcDialect::Postgres : OdbcDialect::Other;
}

StatementShape ShapeOf(std::string_view s) {
  StatementShape shape;
  bool after_semicolon = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t skipped = SkipQuotedOrComment(s, i);
    if (skipped != i) {
      const bool is_comment = s[i] == '-' || s[i] == '/';
      // A comment after ';' is no second statement, but a quoted token is.
      if (!is_comment && after_semicolon) shape.several = true;
      i = skipped;
      continue;
    }
    if (s[i] == ';') {
      // The ';' alone proves nothing: "select 1; " leaves several false.
      after_semicolon = true;
    } else if (!IsBlank(s[i]) && after_semicolon) {
      // This branch precedes the '?' test, so placeholders after a ';' are not counted: "select ?;
      // select ?" gives 1.
      shape.several = true;
    } else if (s[i] == '?') {
      ++shape.placeholders;
    }
    ++i;
  }
  return shape;
}

std::string AdaptedStatement(std::string_view statement, OdbcDialect dialect) {
  (void)dialect;
  return std::string(statement);
}

const char* PingStatement(std::string_view dbms_name) {
  if (StartsWithIgnoringCase(dbms_name, "Oracle")) return "SELECT 1 FROM DUAL";
  if (StartsWithIgnoringCase(dbms_name, "DB2")) return "VALUES 1";
  return "SELECT 1";
}

}  // namespace adodb::detail
