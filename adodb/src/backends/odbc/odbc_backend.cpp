// The ODBC row of the backend table: `odbc:CONNECTION-STRING` naming a DSN or
// a driver with only the keywords odbc_connection_string.h allows; the
// version in the table schemaversion where the server behind is PostgreSQL.
#include <string_view>

#include "ascii.h"
#include "backends.h"
#include "catalogue_version.h"
#include "odbc_connection_string.h"
#include "odbc_session.h"

namespace adodb::detail {
namespace {

constexpr std::string_view prefixes[] = {"odbc:"};

Checked<std::string> Place(std::string_view location, std::string_view) {
  const std::string_view connection_string = TrimSpace(location.substr(prefixes[0].size()));
  const Verdict checked = CheckOdbcConnectionString(connection_string);
  if (!checked) return Checked<std::string>::Refused(checked.reason());
  return std::string(connection_string);
}

std::unique_ptr<Session> Open(const OpenRequest& request) {
  return OpenOdbcSession(request.client, request.target, request.user, request.password);
}

// An ODBC data source on another server than PostgreSQL knows no
// to_regclass: a catalogue made there records no version.
std::int64_t ReadVersion(Session& session) {
  return VersionFromTable(session, UnaskedTable::RecordsNone);
}

}  // namespace

const Backend& OdbcBackend() {
  static constexpr Backend row{"odbc", prefixes, false, true, false, Place, Open, ReadVersion};
  return row;
}

}  // namespace adodb::detail
