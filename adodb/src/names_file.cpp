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
#include "postgres_location.h"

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

}  // namespace

std::optional<Location> FindLocation(std::string_view file_text, std::string_view folder,
                                     std::string_view name, std::string& why) {
  const std::string wanted = LowerAscii(Trim(name));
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
    // A NUL would end the path or the connection string early for the C
    // interfaces behind, so that they read another location than the line's.
    if (line.find('\0') != std::string_view::npos) return fail("a line holds a NUL byte");
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("no '=' between name and location");
    const std::string key = LowerAscii(Trim(line.substr(0, equals)));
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
    if (key == wanted) found = std::move(location);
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
