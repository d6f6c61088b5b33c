// The PostgreSQL test helper: env file reading, superuser SQL over libpq,
// and the pgcluster script for clusters of a test's own.
#include "pgtest.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

// Reads a cluster's host, port and superuser from KEY=VALUE lines into a Cluster, whose methods
// then run administrative SQL through short-lived libpq connections. The methods that change
// databases, roles or the message locale build one statement from quoted parts and hand it to
// RunAsSuperuser, which opens a fresh session for each call. OwnCluster adds a lifetime around
// that: the script starts a server, its env file fills the Cluster, and destruction stops it.
// Failures surface as std::runtime_error, except in that destructor.
extern char** environ;

namespace pgtest {
namespace {

// The result carries its own quotes, so callers paste it straight into SQL: as a literal o'b
// becomes 'o''b', as an identifier a"b becomes "a""b". Quoting an identifier also keeps its
// capitals, which PostgreSQL would otherwise fold to lower case.
std::string Quoted(PGconn* c, std::string_view text, bool identifier) {
  Text q(identifier ? PQescapeIdentifier(c, text.data(), text.size())
                    : PQescapeLiteral(c, text.data(), text.size()));
  if (!q) throw std::runtime_error("cannot quote for PostgreSQL");
  return std::string(q.get());
}

}  // namespace

bool Cluster::IsConfigured() {
  const char* path = std::getenv("QORN_PG_ENV");
  return path != nullptr && *path != '\0';
}

Cluster Cluster::FromEnvironment() {
  if (!IsConfigured())
    throw std::runtime_error("QORN_PG_ENV is not set: run the tests through ctest");
  return FromEnvFile(std::getenv("QORN_PG_ENV"));
}

Cluster Cluster::FromEnvFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read the cluster env file " + path);
  Cluster c;
  std::string line;
  while (std::getline(file, line)) {
    // The split is at the first "=", so a password a=b survives whole. Lines without "=" are
    // skipped, and a repeated key keeps its last value.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "QORN_PG_HOST") c.host_ = value;
    if (key == "QORN_PG_PORT") c.port_ = value;
    if (key == "QORN_PG_SUPERUSER") c.superuser_ = value;
    if (key == "QORN_PG_SUPERPASSWORD") c.superpassword_ = value;
  }
  // Only host and port are required here; a missing user or password stays empty.
  if (c.host_.empty() || c.port_.empty())
    throw std::runtime_error("the cluster env file is incomplete: " + path);
  return c;
}

Connection Cluster::SuperuserSession(std::string_view database) const {
  const std::string db(database);
  const char* keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
  const char* values[] = {host_.c_str(),          port_.c_str(), superuser_.c_str(),
                          superpassword_.c_str(), db.c_str(),    nullptr};
  // The final 0 keeps libpq from expanding dbname, so a database name is never parsed as a
  // connection string. A failed attempt still yields a handle, which holds the error text and is
  // released when the throw unwinds.
  Connection c(PQconnectdbParams(keywords, values, 0));
  if (PQstatus(c.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("superuser connect failed: ") + PQerrorMessage(c.get()));
  }
  return c;
}

// Statements sent in one string share an implicit transaction. CREATE DATABASE, DROP DATABASE and
// ALTER SYSTEM refuse to run in one, so each needs a call of its own. An empty string throws too,
// as its status is neither of the two accepted.
void Cluster::RunAsSuperuser(std::string_view sql, std::string_view database) const {
  Connection c = SuperuserSession(database);
  Result r(PQexec(c.get(), std::string(sql).c_str()));
  const auto status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(std::string("superuser SQL failed: ") + PQerrorMessage(c.get()));
  }
}

void Cluster::UseMessageLocale(std::string_view locale) const {
  {
    Connection c(PQconnectStart(""));  // only for quoting
    RunAsSuperuser("ALTER SYSTEM SET lc_messages = " + Quoted(c.get(), locale, false));
  }
  RunAsSuperuser("SELECT pg_reload_conf()");
  // The reload reaches the server a moment later; sessions begun after it have the setting.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    Connection c = SuperuserSession("postgres");
    Result r(PQexec(c.get(), "SHOW lc_messages"));
    // The comparison is with a string_view, so it compares text and not pointers.
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQgetvalue(r.get(), 0, 0) == locale) return;
    if (std::chrono::steady_clock::now() > give_up)
      throw std::runtime_error("the server kept its lc_messages");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Cluster::CreateDatabase(std::string_view name, std::string_view owner) const {
  Connection c(PQconnectStart(""));  // only for quoting
  std::string sql = "CREATE DATABASE " + Quoted(c.get(), name, true);
  // Without an owner the database belongs to the superuser who creates it.
  if (!owner.empty()) sql += " OWNER " + Quoted(c.get(), owner, true);
  RunAsSuperuser(sql);
}

void Cluster::DropDatabase(std::string_view name) const {
  Connection c(PQconnectStart(""));
  RunAsSuperuser("DROP DATABASE IF EXISTS " + Quoted(c.get(), name, true) + " WITH (FORCE)");
}

void Cluster::CreateLoginRole(std::string_view name, std::string_view password) const {
  Connection c(PQconnectStart(""));
  RunAsSuperuser("CREATE ROLE " + Quoted(c.get(), name, true) + " LOGIN PASSWORD " +
                 Quoted(c.get(), password, false));
}

// A missing role is no error, but PostgreSQL refuses to drop one that still owns a database, so
// drop its databases first.
void Cluster::DropRole(std::string_view name) const {
  Connection c(PQconnectStart(""));
  RunAsSuperuser("DROP ROLE IF EXISTS " + Quoted(c.get(), name, true));
}

std::string Cluster::Location(std::string_view database) const {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string host;
  for (char c : host_) {
    // A negative char would be undefined for isalnum and would give a bad index after the shift.
    // As unsigned, "/" is 0x2F: 2 and 15 pick "2" and "F", giving %2F.
    const auto ch = static_cast<unsigned char>(c);
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      host += c;
    } else {
      host += '%';
      host += hex[ch >> 4];
      host += hex[ch & 15];
    }
  }
  return "postgresql://" + host + ":" + port_ + "/" + std::string(database);
}

void RunPgcluster(std::string_view command, const std::string& dir) {
  const std::string script = QORN_PGCLUSTER_SCRIPT;
  const std::string what(command);
  std::vector<char*> argv = {const_cast<char*>(script.c_str()), const_cast<char*>(what.c_str()),
                             const_cast<char*>(dir.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so anything but 0 means no child to wait for.
  if (posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot run " + script);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child's status arrives.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A script killed by a signal has no exit code and counts as failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("pgcluster " + what + " failed for " + dir);
  }
}

OwnCluster::OwnCluster(std::string dir) : dir_(std::move(dir)) {
  // The env file is read only once start has returned. From here on dir_ is used, since dir has
  // been moved from.
  RunPgcluster("start", dir_);
  cluster_ = Cluster::FromEnvFile(dir_ + "/env");
}

OwnCluster::~OwnCluster() noexcept {
  try {
    RunPgcluster("stop", dir_);
  } catch (...) {
    // The folder stays for inspection; the next start in it clears it away.
  }
}

// None of these three reads the env file again, so cluster_ relies on host and port staying the
// same.
void OwnCluster::Pause() const { RunPgcluster("pause", dir_); }
void OwnCluster::Resume() const { RunPgcluster("resume", dir_); }
void OwnCluster::Restart() const { RunPgcluster("restart", dir_); }

}  // namespace pgtest
