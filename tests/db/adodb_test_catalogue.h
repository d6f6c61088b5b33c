// A small catalogue of a test's own on any backend: a temporary folder
// with a names file, the database (an SQLite file, or a fresh database and
// login role in the test cluster), one account, and tables the test creates.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "adodb/adodb.h"
#include "client_state.h"
#include "pgtest.h"

namespace adodb_test {

// The client every connection of these tests is opened through, one for the
// test process as the extension holds one for its site: the fixtures empty
// its pool and failure memory where a test needs a fresh start.
adodb::Client& TestClient();

// Odbc: a database on the cluster, reached through PostgreSQL's ODBC driver.
enum class Backend { Sqlite, Postgres, Odbc };
std::string_view NameOf(Backend backend);
// How GoogleTest prints a backend in test names and messages.
void PrintTo(Backend backend, std::ostream* out);

class TestCatalogue {
 public:
  // Tables are created from `schema`, SQL every backend runs as given.
  TestCatalogue(Backend backend, std::string_view schema);
  ~TestCatalogue() noexcept;
  TestCatalogue(const TestCatalogue&) = delete;
  TestCatalogue& operator=(const TestCatalogue&) = delete;

  // Which cluster PostgreSQL catalogues go to; the shared test cluster unless set.
  static void UseCluster(const pgtest::Cluster* cluster);

  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const std::string& folder() const { return folder_; }
  // The SQLite file's path, or the database's name on the cluster.
  const std::string& database() const { return database_; }

  // A setting laid out as the login builds it, values quoted where needed.
  std::string Setting(std::string_view data_source, std::string_view user,
                      std::string_view password) const;
  std::string GoodSetting() const { return Setting("katalog", user_, password_); }

  // Runs SQL as the database's owner, beside the client under test.
  void RunDirectly(std::string_view sql) const;

 private:
  Backend backend_;
  std::string folder_;
  std::string
      database_;  // the SQLite file's path, or the PostgreSQL database's name (also for ODBC)
  std::string user_;
  std::string password_;
  const pgtest::Cluster* cluster_ = nullptr;
};

// A folder under /tmp, removed with everything in it on every way out. Short:
// the server's socket inside must fit in 107 bytes.
struct TemporaryFolder {
  TemporaryFolder() {
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("no temporary folder");
    // Searchable, so that the server's own user reaches the cluster folder inside.
    std::filesystem::permissions(path, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  std::string path = "/tmp/adodb-pg-XXXXXX";
};

}  // namespace adodb_test
