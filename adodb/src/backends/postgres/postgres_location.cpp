// Checking a names-file URI with libpq's own parser, so that the check and
// the connect read the same keywords, and building the connect's keywords.
#include "postgres_location.h"

#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "adodb/adodb.h"

namespace adodb::detail {
namespace {

// What a location may set besides its host, port and database: how the link
// to the server is secured (sslmode, and sslrootcert, the authority the
// server's certificate is checked against), the name the server shows for
// the site's sessions, and which of several hosts is taken. None of them can
// carry a login. Everything else is refused, among it user, password,
// passfile, service (a service file can hold all of these), options (server
// settings for the session), the client certificate and key (a login of its
// own) and connect_timeout (the client keeps its own).
constexpr std::array<std::string_view, 7> allowed_uri_keywords = {
    "host", "port", "dbname", "sslmode", "sslrootcert", "application_name", "target_session_attrs"};

// libpq reads the password file only when no password is given, which the
// client never lets happen; should it ever, this path can exist on no
// machine (nothing lives below a device), so libpq finds no file, silently.
constexpr const char* no_password_file = "/dev/null/no-password-file";

// PostgreSQL's port, for a location that names none: given explicitly, so
// that PGPORT cannot change it. libpq's own compiled-in default comes first.
constexpr const char* fallback_port = "5432";

// Variables of the environment that would change a login and have no
// keyword whose explicit value turns them off (an empty value counts as
// none): a service makes libpq read a service file for every keyword left
// out, a host address sends the connect to another address than the host.
struct RefusedVariable {
  const char* name;
  const char* why;
};
constexpr std::array<RefusedVariable, 2> refused_variables = {{
    {"PGSERVICE",
     "the environment names a PostgreSQL service (PGSERVICE), whose file could change the login"},
    {"PGHOSTADDR",
     "the environment names a PostgreSQL host address (PGHOSTADDR), which would change the server"},
}};

constexpr std::size_t sqlstate_length = 5;

struct ConninfoFree {
  void operator()(PQconninfoOption* o) const noexcept { PQconninfoFree(o); }
};
using Conninfo = std::unique_ptr<PQconninfoOption, ConninfoFree>;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool IsAllowed(std::string_view keyword) {
  for (std::string_view allowed : allowed_uri_keywords) {
    if (keyword == allowed) return true;
  }
  return false;
}

// The URI as libpq parses it (no defaults, nothing from the environment), or
// why it is refused.
Checked<Conninfo> Parsed(std::string_view uri) {
  using Result = Checked<Conninfo>;
  if (!StartsWith(uri, "postgresql://") && !StartsWith(uri, "postgres://")) {
    return Result::Refused("a location is neither sqlite:PATH, postgresql:// nor odbc:");
  }
  const std::string_view rest = uri.substr(uri.find("//") + 2);
  if (rest.substr(0, rest.find_first_of("/?")).find('@') != std::string_view::npos) {
    return Result::Refused("a PostgreSQL location carries a user or password");
  }
  char* message = nullptr;
  Conninfo options(PQconninfoParse(std::string(uri).c_str(), &message));
  if (message != nullptr) PQfreemem(message);  // it may quote the URI
  if (!options) {
    return Result::Refused("a PostgreSQL location is not a URI that libpq reads");
  }
  bool host = false, dbname = false;
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    const std::string_view keyword = o->keyword;
    if (!IsAllowed(keyword)) {
      return Result::Refused(keyword == "user" || keyword == "password"
                                 ? "a PostgreSQL location carries a user or password"
                                 : "a PostgreSQL location sets " + std::string(keyword) +
                                       ", which a location may not");
    }
    host = host || (keyword == "host" && *o->val != '\0');
    dbname = dbname || (keyword == "dbname" && *o->val != '\0');
  }
  if (!host || !dbname) {
    // Left out, libpq would take them from PGHOST and PGDATABASE.
    return Result::Refused("a PostgreSQL location names no host or no database");
  }
  return options;
}

}  // namespace

Verdict CheckPostgresUri(std::string_view uri) {
  const Checked<Conninfo> parsed = Parsed(uri);
  return parsed ? Accepted() : Refused(parsed.reason());
}

PostgresConnectKeywords::PostgresConnectKeywords(const std::string& uri, const std::string& user,
                                                 const std::string& password) {
  Checked<Conninfo> parsed = Parsed(uri);
  if (!parsed) throw Error("the PostgreSQL location is refused: " + parsed.reason());
  const Conninfo options = std::move(*parsed);
  for (const RefusedVariable& variable : refused_variables) {
    if (std::getenv(variable.name) != nullptr)
      throw Error(std::string("connect refused: ") + variable.why);
  }
  bool port = false;
  const char* compiled_port = nullptr;
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) == "port") compiled_port = o->compiled;
    if (o->val == nullptr) continue;
    Add(o->keyword, o->val);
    port = port || std::string_view(o->keyword) == "port";
  }
  if (!port)
    Add("port", compiled_port != nullptr && *compiled_port != '\0' ? compiled_port : fallback_port);
  Add("user", user);
  Add("password", password);
  Add("passfile", no_password_file);
  Add("client_encoding", "UTF8");
  for (std::size_t i = 0; i < keyword_texts_.size(); ++i) {
    keywords_.push_back(keyword_texts_[i].c_str());
    values_.push_back(value_texts_[i].c_str());
  }
  keywords_.push_back(nullptr);
  values_.push_back(nullptr);
}

void PostgresConnectKeywords::Add(std::string keyword, std::string value) {
  keyword_texts_.push_back(std::move(keyword));
  value_texts_.push_back(std::move(value));
}

std::string SqlstateOfConnectMessage(std::string_view message) {
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  const std::size_t line_start = message.rfind('\n');
  const std::string_view line =
      line_start == std::string_view::npos ? message : message.substr(line_start + 1);
  // "SEVERITY:  STATE": the separator libpq writes after a server's severity.
  const std::size_t mark = line.rfind(":  ");
  if (mark == std::string_view::npos) return {};
  const std::string_view state = line.substr(mark + 3);
  if (state.size() != sqlstate_length) return {};
  for (char c : state) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return {};
  }
  return std::string(state);
}

}  // namespace adodb::detail
