// Test access to the throwaway PostgreSQL cluster that `pgcluster start`
// runs for the test command: its socket, port and superuser, making databases
// and login roles, running SQL as superuser, and the location line of a
// names file; libpq handles held by RAII. Locations use the cluster's socket folder,
// percent-encoded as the URI's host (postgresql://%2Fpath%2Fto%2Fdir:PORT/dbname), so tests never
// depend on a TCP port being reachable.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

namespace pgtest {

// libpq handles that release themselves, for tests speaking SQL to the
// cluster directly.
struct PqFinish {
  void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
struct PqClear {
  void operator()(PGresult* r) const noexcept { PQclear(r); }
};
struct PqFreemem {
  void operator()(char* p) const noexcept { PQfreemem(p); }
};
using Connection = std::unique_ptr<PGconn, PqFinish>;
using Result = std::unique_ptr<PGresult, PqClear>;
using Text = std::unique_ptr<char, PqFreemem>;  // escaped text, a password verifier

class Cluster {
 public:
  // The cluster the env file named by QORN_PG_ENV describes; throws
  // std::runtime_error when the variable is unset or the file unreadable.
  static Cluster FromEnvironment();
  static Cluster FromEnvFile(const std::string& path);
  static bool IsConfigured();  // QORN_PG_ENV is set

  const std::string& socket_dir() const { return host_; }
  const std::string& port() const { return port_; }
  const std::string& superuser() const { return superuser_; }
  const std::string& superpassword() const { return superpassword_; }

  // Runs SQL (one or more statements) as superuser; throws with the server's
  // message on failure.
  void RunAsSuperuser(std::string_view sql, std::string_view database = "postgres") const;
  // Makes the server write its messages, those of a failed login among
  // them, in LOCALE (lc_messages, "de_DE.UTF-8"), and waits until a new
  // session has it.
  void UseMessageLocale(std::string_view locale) const;
  void CreateDatabase(std::string_view name, std::string_view owner = {}) const;
  void DropDatabase(std::string_view name) const;  // also ends its sessions
  void CreateLoginRole(std::string_view name, std::string_view password) const;
  void DropRole(std::string_view name) const;

  // postgresql://<percent-encoded socket dir>:<port>/<database>
  std::string Location(std::string_view database) const;

 private:
  Connection SuperuserSession(std::string_view database) const;  // throws when it cannot connect

  std::string host_, port_, superuser_, superpassword_;
};

// A cluster of a test's own, for tests that stop the server: started in
// `dir` at construction, stopped and removed at destruction.
class OwnCluster {
 public:
  explicit OwnCluster(std::string dir);
  ~OwnCluster() noexcept;
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  const Cluster& cluster() const { return cluster_; }
  void Pause() const;    // server stopped, data kept
  void Resume() const;   // started again on the same port
  void Restart() const;  // both at once

 private:
  std::string dir_;
  Cluster cluster_;
};

// Runs the pgcluster script with a command and a folder; throws when it fails.
void RunPgcluster(std::string_view command, const std::string& dir);

}  // namespace pgtest
