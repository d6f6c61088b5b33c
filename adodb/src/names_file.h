// The data-source names file: the only place where a data-source name turns
// into a database location. One `name = location` per line, '#' starts a
// comment, names compare without regard to case. A location's beginning
// picks its row of the backend table (backends.h), which checks the rest:
// `sqlite:PATH` (a relative path is taken from the file's folder), a
// `postgresql://host:port/dbname?options` URI with only the keywords that
// postgres_location.h allows, or `odbc:CONNECTION-STRING`, an ODBC
// connection string naming a DSN or a driver with only the keywords that
// odbc_connection_string.h allows. No credential ever stands in the file.
// The file is read anew for every new physical connection, so an edit takes
// effect without a restart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends.h"
#include "checked.h"

namespace adodb::detail {

// The setting that names the file, as the refusals call it; the environment
// variable of that name is read only where ClientSettings::names_file says.
inline constexpr const char* names_file_variable = "QORN_DATASOURCES";

struct Location {
  // The entry's name as the file spells it (UTF-8, blanks around it dropped):
  // what everything after the lookup is keyed and logged by, never the typed text.
  std::string name;
  const Backend* backend = nullptr;  // the row of the backend table the location names
  std::string target;  // what the row opens: the SQLite file's path, the PostgreSQL URI, the ODBC
                       // connection string
};

// What a lookup compares of a data-source name (UTF-8): blanks around it
// dropped, ASCII letters in lower case. Every spelling of one entry gives its key.
std::string DataSourceKey(std::string_view name);

// Looks `name` up in the text of a names file that lives in `folder`. A file
// with a malformed or refused line is refused as a whole, so a typo never
// sends a login to the wrong place. A refusal names the fault and the line number.
Checked<Location> FindLocation(std::string_view file_text, std::string_view folder,
                               std::string_view name);

class SourceWatch;

// Reads the file NAMES_FILE names (as ClientSettings::names_file) and looks
// `name` up in it. With a WATCH that watches the file
// (Client::WatchNamesFile), a read that finds it changed names its problems
// on the error stream.
Checked<Location> LookUpDataSource(std::string_view name,
                                   const std::optional<std::string>& names_file,
                                   SourceWatch* watch = nullptr);

}  // namespace adodb::detail
