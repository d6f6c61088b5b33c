// The SQLite and PostgreSQL rows of the backend table in the Windows build,
// which reaches its catalogue through ODBC alone (the database server's own
// ODBC driver): their prefixes still pick them, and they refuse every
// location, so a names-file line of either kind is refused when it is read.
#include <stdexcept>
#include <string_view>

#include "backends.h"

namespace adodb::detail {
namespace {

constexpr const char* kOdbcOnly = "only odbc: data sources are served on this platform";

constexpr std::string_view sqlite_prefixes[] = {"sqlite:"};
constexpr std::string_view postgres_prefixes[] = {"postgresql://", "postgres://"};

Checked<std::string> Refuse(std::string_view, std::string_view) {
  return Checked<std::string>::Refused(kOdbcOnly);
}

// Never reached: a refused location is never opened.
std::unique_ptr<Session> Open(const OpenRequest&) { throw std::logic_error(kOdbcOnly); }
std::int64_t ReadVersion(Session&) { throw std::logic_error(kOdbcOnly); }

}  // namespace

const Backend& SqliteBackend() {
  static constexpr Backend row{"sqlite", sqlite_prefixes, false, false,
                               false,    Refuse,          Open,  ReadVersion};
  return row;
}

// As on Linux it takes the locations no prefix names, and refuses them.
const Backend& PostgresBackend() {
  static constexpr Backend row{"postgresql", postgres_prefixes, true, true, true, Refuse,
                               Open,         ReadVersion};
  return row;
}

}  // namespace adodb::detail
