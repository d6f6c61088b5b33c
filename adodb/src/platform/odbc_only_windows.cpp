// The backends the Windows build leaves out: there the client reaches its
// catalogue through ODBC alone (the database server's own ODBC driver).
// A names-file line of another kind is refused when it is read, and a
// connect to one (never reached, since the line is refused) says why.
#include "adodb/adodb.h"
#include "backends.h"
#include "postgres_location.h"

namespace adodb::detail {
namespace {

constexpr const char* kOdbcOnly = "only odbc: data sources are served on this platform";

}  // namespace

bool IsAcceptablePostgresUri(std::string_view, std::string& why) {
  why = kOdbcOnly;
  return false;
}

std::unique_ptr<Session> OpenSqliteSession(const std::string&, const std::string&, const std::string&, bool) {
  throw Error(kOdbcOnly);
}

std::unique_ptr<Session> OpenPostgresSession(const std::string&, const std::string&, const std::string&) {
  throw Error(kOdbcOnly);
}

}  // namespace adodb::detail
