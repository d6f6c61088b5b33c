// Reading the names file and checking each location before it is used.
#include "names_file.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "ascii.h"
#include "odbc_connection_string.h"

namespace adodb::detail {
namespace {

// Largest names file read: a few dozen lines in practice; a bigger file is
// refused rather than read without end.
constexpr std::size_t max_names_file_bytes = 1 << 20;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Checks a PostgreSQL URI: the scheme, and no credentials in the authority or
// among the options (they belong to the login, not to a file).
bool IsAcceptablePostgresUri(std::string_view uri, std::string& why) {
  std::string_view rest;
  if (StartsWith(uri, "postgresql://")) {
    rest = uri.substr(13);
  } else if (StartsWith(uri, "postgres://")) {
    rest = uri.substr(11);
  } else {
    why = "a location is neither sqlite:PATH, postgresql:// nor odbc:";
    return false;
  }
  const std::size_t authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  if (authority.find('@') != std::string_view::npos) {
    why = "a PostgreSQL location carries a user or password";
    return false;
  }
  const std::size_t query = rest.find('?');
  if (query != std::string_view::npos) {
    std::string_view options = rest.substr(query + 1);
    while (!options.empty()) {
      const std::size_t amp = options.find('&');
      const std::string_view option = options.substr(0, amp);
      const std::string key = LowerAscii(PercentDecoded(option.substr(0, option.find('='))));
      if (key == "user" || key == "password") {
        why = "a PostgreSQL location carries a user or password";
        return false;
      }
      if (amp == std::string_view::npos) break;
      options.remove_prefix(amp + 1);
    }
  }
  return true;
}

}  // namespace

std::string DataSourceKey(std::string_view name) { return LowerAscii(Trim(name)); }

std::optional<Location> FindLocation(std::string_view file_text, std::string_view folder,
                                     std::string_view name, std::string& why) {
  const std::string wanted = DataSourceKey(name);
  std::optional<Location> found;
  std::unordered_set<std::string> seen;
  std::size_t line_number = 0;
  while (!file_text.empty()) {
    ++line_number;
    const std::size_t newline = file_text.find('\n');
    std::string_view line = file_text.substr(0, newline);
    file_text.remove_prefix(newline == std::string_view::npos ? file_text.size() : newline + 1);
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    auto fail = [&](std::string what) {
      why = "names file line " + std::to_string(line_number) + ": " + what;
      return std::nullopt;
    };
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("no '=' between name and location");
    const std::string_view spelt = Trim(line.substr(0, equals));
    const std::string key = DataSourceKey(spelt);
    const std::string_view target = Trim(line.substr(equals + 1));
    if (key.empty() || target.empty()) return fail("a name or a location is empty");
    if (!seen.insert(key).second) return fail("a name is given twice");
    Location location;
    if (StartsWith(target, "sqlite:")) {
      const std::string_view path = target.substr(7);
      if (path.empty()) return fail("an SQLite location has no path");
      location.kind = Location::Kind::Sqlite;
      if (path.front() == '/' || folder.empty()) {
        location.target = std::string(path);
      } else {
        location.target = std::string(folder);
        if (location.target.back() != '/') location.target += '/';
        location.target += path;
      }
    } else if (StartsWith(target, "odbc:")) {
      const std::string_view connection_string = Trim(target.substr(5));
      std::string odbc_fault;
      if (!IsAcceptableOdbcConnectionString(connection_string, odbc_fault)) return fail(odbc_fault);
      location.kind = Location::Kind::Odbc;
      location.target = std::string(connection_string);
    } else {
      std::string uri_fault;
      if (!IsAcceptablePostgresUri(target, uri_fault)) return fail(uri_fault);
      location.kind = Location::Kind::Postgres;
      location.target = std::string(target);
    }
    if (key == wanted) {
      location.name = std::string(spelt);
      found = std::move(location);
    }
  }
  if (!found) why = "the data source is not in the names file";
  return found;
}

std::optional<Location> LookUpDataSource(std::string_view name, std::string& why) {
  const char* path = std::getenv(names_file_variable);
  if (path == nullptr || *path == '\0') {
    why = std::string(names_file_variable) + " names no data-source file";
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why = "the data-source file cannot be read";
    return std::nullopt;
  }
  std::string text;
  text.resize(max_names_file_bytes + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > max_names_file_bytes) {
    why = "the data-source file is larger than 1 MiB";
    return std::nullopt;
  }
  const std::string_view full(path);
  const std::size_t slash = full.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view(".")
                                  : full.substr(0, slash == 0 ? 1 : slash);
  return FindLocation(text, folder, name, why);
}

}  // namespace adodb::detail
