// Reading an ODBC connection string pair by pair: keyword=value separated by
// ';', a value in braces may hold ';' and '=' and writes '}' as "}}".
#include "odbc_connection_string.h"

#include <array>

#include "ascii.h"
#include "keyword_values.h"

namespace adodb::detail {
namespace {

// The keywords a names-file line may carry, lower-cased: where the data
// source is (a DSN, or a driver with its server, port and database; drivers
// spell the server either way) and how the link to it is secured. Every other
// keyword is refused, since drivers take a login, or something that changes
// one, under many names: UID and PWD and their long spellings, a file DSN or
// SAVEFILE (connection attributes, a password among them, read from or
// written to a file), PostgreSQL's pqopt={password=...} and ConnSettings
// (statements run at connect), integrated or token logins of other servers.
constexpr std::array<std::string_view, 7> allowed_keywords = {
    "dsn", "driver", "server", "servername", "port", "database", "sslmode"};

bool IsAllowed(std::string_view keyword) {
  for (std::string_view allowed : allowed_keywords) {
    if (keyword == allowed) return true;
  }
  return false;
}

}  // namespace

Verdict CheckOdbcConnectionString(std::string_view text) {
  bool names_something = false;
  const Verdict read = ReadKeywordValues(
      text, "an ODBC keyword has no value", [&](std::string_view spelt, std::size_t& at) {
        const std::string keyword = LowerAscii(spelt);
        if (keyword.empty() || keyword.find_first_of("{}") != std::string::npos) {
          return Refused("an ODBC keyword is empty or braced");
        }
        if (!IsAllowed(keyword)) {
          return Refused(
              "an ODBC location holds a keyword other than DSN, Driver, Server, Servername, Port, Database and "
              "SSLmode");
        }
        if (keyword == "dsn" || keyword == "driver") names_something = true;
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at < text.size() && text[at] == '{') {
          ++at;
          for (;;) {
            if (at >= text.size()) return Refused("a braced ODBC value is not closed");
            if (text[at] == '}') {
              if (at + 1 < text.size() && text[at + 1] == '}') {
                at += 2;
                continue;
              }
              ++at;
              break;
            }
            ++at;
          }
          while (at < text.size() && IsBlank(text[at])) ++at;
          if (at < text.size() && text[at] != ';')
            return Refused("text follows a braced ODBC value");
        } else {
          const std::size_t end = text.find(';', at);
          const std::string_view value =
              text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
          if (value.find_first_of("{}") != std::string_view::npos) {
            return Refused("an ODBC value holds a brace outside braces");
          }
          at = end == std::string_view::npos ? text.size() : end;
        }
        return Accepted();
      });
  if (!read) return read;
  if (!names_something) return Refused("an ODBC location names neither a DSN nor a driver");
  return Accepted();
}

std::string BracedOdbcValue(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

std::string OdbcConnectionStringWithLogin(std::string_view connection_string, std::string_view user,
                                          std::string_view password) {
  std::string out(TrimBlanks(connection_string));
  if (!out.empty() && out.back() != ';') out += ';';
  const bool plain_user = !user.empty() && user.find_first_of(";{}") == std::string_view::npos &&
                          !IsBlank(user.front()) && !IsBlank(user.back());
  out += "UID=";
  out += plain_user ? std::string(user) : BracedOdbcValue(user);
  out += ";PWD=" + BracedOdbcValue(password) + ";";
  return out;
}

}  // namespace adodb::detail
