// The SQLite row of the backend table: `sqlite:PATH`, a relative path taken
// from the names file's folder; the version in the file's user_version.
#include <string_view>

#include "backends.h"
#include "catalogue_version.h"
#include "sqlite_file_session.h"
#include "sqlite_session.h"

namespace adodb::detail {
namespace {

constexpr std::string_view prefixes[] = {"sqlite:"};

Checked<std::string> Place(std::string_view location, std::string_view folder) {
  const std::string_view path = location.substr(prefixes[0].size());
  if (path.empty()) return Checked<std::string>::Refused("an SQLite location has no path");
  if (path.front() == '/' || folder.empty()) return std::string(path);
  std::string target(folder);
  if (target.back() != '/') target += '/';
  target += path;
  return target;
}

std::unique_ptr<Session> Open(const OpenRequest& request) {
  return OpenSqliteSession(request.client, request.target, request.user, request.password,
                           request.verify_afresh);
}

std::int64_t ReadVersion(Session& session) { return NumberFrom(session, "PRAGMA user_version"); }

}  // namespace

const Backend& SqliteBackend() {
  static constexpr Backend row{
      "sqlite", prefixes, false, false, false, Place, Open, ReadVersion, OpenSqliteFileSession};
  return row;
}

}  // namespace adodb::detail
