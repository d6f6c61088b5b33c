// The per-test catalogue: created in SetUp, removed in TearDown, on every backend.
#include "adodb_test_catalogue.h"

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "adodb/admin.h"
#include "catalogue_versions.h"
#include "odbctest.h"

namespace adodb_test {

// Gives each test a catalogue of its own and removes it afterwards. The constructor makes a
// temporary folder, then an SQLite file or a login role and database on a cluster, runs the schema
// there, and last writes a names file that QORN_DATASOURCES points to. That variable belongs to
// the whole process, so data source names resolve to the catalogue constructed last. The
// destructor drops what the cluster holds before it deletes the folder. The client here is made on
// the first call and outlives the single catalogues.
adodb::Client& TestClient() {
  static adodb::Client client(qorn_schema::kCatalogueVersion);
  return client;
}
namespace {

// Not owned, and read only when a catalogue is constructed: set it before that, and keep the
// cluster alive until the last catalogue using it is destroyed.
const pgtest::Cluster* chosen_cluster = nullptr;

// Set up on the first call, so a run with SQLite catalogues alone never asks the environment for a
// cluster.
const pgtest::Cluster& SharedCluster() {
  static const pgtest::Cluster cluster = pgtest::Cluster::FromEnvironment();
  return cluster;
}

// Names unique across the test processes ctest runs side by side.
std::string UniqueSuffix() {
  // The process id separates processes, the counter the catalogues within one: the second in
  // process 4711 gets "4711_2", which needs no quoting inside an SQL name.
  static std::atomic<int> counter{0};
  return std::to_string(getpid()) + "_" + std::to_string(++counter);
}

enum class NewFile { No, Yes };

// Runs SQL on the catalogue file at PATH as its administrator, the file made
// empty first with NewFile::Yes.
void RunSqlite(const std::string& path, std::string_view sql, NewFile new_file) {
  if (new_file == NewFile::Yes) std::ofstream(path, std::ios::binary | std::ios::app);
  // Optional, so that opening and running have separate try blocks and a failure of each gets its
  // own message.
  std::optional<adodb::admin::FileSession> db;
  try {
    db.emplace(adodb::admin::CatalogueFile(path));
  } catch (const adodb::Error&) {
    throw std::runtime_error("cannot open the test catalogue");
  }
  try {
    db->Run(sql);
  } catch (const adodb::Error& failure) {
    throw std::runtime_error(std::string("test SQL failed: ") + failure.what());
  }
}

// The OLE DB quoted form for values that need it, as the login writes it.
std::string SettingValue(std::string_view value) {
  const bool needs_quotes = value.find_first_of(";\"'") != std::string_view::npos ||
                            (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!needs_quotes) return std::string(value);
  // Inner double quotes are doubled, all else stays: a"b;c becomes "a""b;c".
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

std::string_view NameOf(Backend backend) {
  switch (backend) {
    case Backend::Sqlite: return "SQLite";
    case Backend::Postgres: return "PostgreSQL";
    case Backend::Odbc: return "ODBC";
  }
  return "?";
}

void PrintTo(Backend backend, std::ostream* out) { *out << NameOf(backend); }

void TestCatalogue::UseCluster(const pgtest::Cluster* cluster) { chosen_cluster = cluster; }

TestCatalogue::TestCatalogue(Backend backend, std::string_view schema) : backend_(backend) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
  const std::string suffix = UniqueSuffix();
  std::string pattern = (std::filesystem::temp_directory_path() / "adodb-test-XXXXXX").string();
  // mkdtemp replaces the six X in place; from here on pattern is the real path.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  folder_ = pattern;
  user_ = "leser_" + suffix;
  // Quotes, a semicolon and a non-ASCII byte: the setting must carry them intact.
  password_ = "Ge\"heim;W\xF6rt'" + suffix;

  std::string location;
  if (backend == Backend::Sqlite) {
    database_ = folder_ + "/katalog.db";
    location = "sqlite:katalog.db";  // relative to the names file's folder
    char hash[crypto_pwhash_STRBYTES];
    // The account's password as the login sends it: Windows-1252, stored as UTF-8.
    const std::string utf8_password = "Ge\"heim;W\xC3\xB6rt'" + suffix;
    if (crypto_pwhash_str(hash, utf8_password.data(), utf8_password.size(),
                          crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0) {
      throw std::runtime_error("cannot hash the test password");
    }
    RunSqlite(database_,
              "CREATE TABLE konten (nutzer TEXT PRIMARY KEY, passwort_hash TEXT NOT NULL) STRICT;"
              "INSERT INTO konten VALUES ('" +
                  user_ + "', '" + hash + "');" + std::string(schema),
              NewFile::Yes);
  } else {
    cluster_ = chosen_cluster != nullptr ? chosen_cluster : &SharedCluster();
    database_ = "adodb_" + suffix;
    cluster_->CreateLoginRole(user_, "Ge\"heim;W\xC3\xB6rt'" + suffix);
    cluster_->CreateDatabase(database_, user_);
    // The grant must follow the schema, because ALL TABLES covers only tables that exist at that
    // moment. The leading semicolon ends a schema whose last statement has none.
    cluster_->RunAsSuperuser(
        std::string(schema) + ";GRANT ALL ON ALL TABLES IN SCHEMA public TO " + user_, database_);
    if (backend == Backend::Odbc) {
      odbctest::UseTestConfiguration();
      location = odbctest::DriverLocation(*cluster_, database_);
    } else {
      location = cluster_->Location(database_);
    }
  }
  std::ofstream names(folder_ + "/datenquellen");
  names << "# data sources of this test\n"
        << "anderer = sqlite:/nonexistent/elsewhere.db\n"
        << "KATALOG = " << location << "   # letter case of names does not matter\n";
  // Closing flushes the entries before the variable makes the file known.
  names.close();
  setenv("QORN_DATASOURCES", (folder_ + "/datenquellen").c_str(), 1);
}

TestCatalogue::~TestCatalogue() noexcept {
  try {
    if (backend_ != Backend::Sqlite && cluster_ != nullptr) {
      // The database goes first, since PostgreSQL refuses to drop a role that still owns one or
      // holds rights in it.
      cluster_->DropDatabase(database_);
      cluster_->DropRole(user_);
    }
  } catch (...) {
    // A cluster that is gone takes its databases with it.
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TestCatalogue::Setting(std::string_view data_source, std::string_view user,
                                   std::string_view password) const {
  return "Provider=MSDAORA.1;Data Source=" + SettingValue(data_source) +
         "; User ID=" + SettingValue(user) + "; Password=" + SettingValue(password) + "; ";
}

void TestCatalogue::RunDirectly(std::string_view sql) const {
  if (backend_ == Backend::Sqlite) {
    RunSqlite(database_, sql, NewFile::No);
  } else {
    cluster_->RunAsSuperuser(sql, database_);
  }
}

}  // namespace adodb_test
