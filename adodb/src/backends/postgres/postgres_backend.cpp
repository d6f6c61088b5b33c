// The PostgreSQL row of the backend table: a `postgresql://` (or
// `postgres://`) URI with only the keywords postgres_location.h allows; it
// takes every location no other row's prefix names, so that anything else is
// refused as no URI of its. The version in the table schemaversion.
#include <string_view>

#include "backends.h"
#include "catalogue_version.h"
#include "postgres_location.h"
#include "postgres_session.h"

namespace adodb::detail {
namespace {

constexpr std::string_view prefixes[] = {"postgresql://", "postgres://"};

Checked<std::string> Place(std::string_view location, std::string_view) {
  const Verdict uri = CheckPostgresUri(location);
  if (!uri) return Checked<std::string>::Refused(uri.reason());
  return std::string(location);
}

std::unique_ptr<Session> Open(const OpenRequest& request) {
  return OpenPostgresSession(request.client, request.target, request.user, request.password);
}

std::int64_t ReadVersion(Session& session) {
  return VersionFromTable(session, UnaskedTable::Fails);
}

}  // namespace

const Backend& PostgresBackend() {
  static constexpr Backend row{"postgresql", prefixes, true, true, true, Place, Open, ReadVersion};
  return row;
}

}  // namespace adodb::detail
