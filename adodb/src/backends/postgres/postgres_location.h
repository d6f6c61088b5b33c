// The `postgresql://` locations of the names file: which URI keywords a
// location may carry, and the keywords a connect hands libpq, built so that
// nothing of a login comes from anywhere but the login itself and the names
// file. libpq fills every keyword left out from the process's environment
// (PGHOST, PGUSER, PGPASSWORD, PGSERVICE, ...), a service file or the
// password file; here every keyword that decides whom a connect reaches or
// who it logs in as is given explicitly, and where that cannot be done (a
// service or host address set in the environment) the connect is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checked.h"

namespace adodb::detail {

// True when `uri` is a postgresql:// (or postgres://) URI naming a host and a
// database, with no user information and no keyword but host, port, dbname,
// sslmode, sslrootcert, application_name and target_session_attrs. A refusal
// names the fault, never a value.
Verdict CheckPostgresUri(std::string_view uri);

// The keyword and value arrays for PQconnectStartParams (expand_dbname 0),
// NULL-terminated, valid while this object lives. Throws adodb::Error when the
// URI is not acceptable or the environment holds a variable whose keyword
// cannot be overridden. `user` and `password` are non-empty and hold no NUL.
class PostgresConnectKeywords {
 public:
  PostgresConnectKeywords(const std::string& uri, const std::string& user,
                          const std::string& password);
  PostgresConnectKeywords(const PostgresConnectKeywords&) = delete;
  PostgresConnectKeywords& operator=(const PostgresConnectKeywords&) = delete;

  const char* const* keywords() const { return keywords_.data(); }
  const char* const* values() const { return values_.data(); }

 private:
  void Add(std::string keyword, std::string value);

  std::vector<std::string> keyword_texts_, value_texts_;
  std::vector<const char*> keywords_, values_;
};

// The SQLSTATE of a failed connect, read from libpq's message when it was
// made with the SQLSTATE verbosity ("...: SEVERITY:  28P01" as the last
// line); empty when the server never answered with one (libpq's own faults:
// no route, refused, timed out, TLS).
std::string SqlstateOfConnectMessage(std::string_view message);

}  // namespace adodb::detail
