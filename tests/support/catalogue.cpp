// The test Catalogue: its account, its line in the process's names file, and
// the calls that pass through to its backend.
#include "catalogue.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <sodium.h>
#include <unistd.h>

#include "catalogue_store.h"
#include "odbctest.h"
#include "sql_texts.h"

namespace qorn_test {
namespace {

namespace fs = std::filesystem;

// Long enough that no test guesses it; letters and digits only, so the
// connection setting needs no quoting.
constexpr std::size_t kPasswordLength = 24;

std::string RandomPassword() {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) throw CatalogueError("cannot initialise libsodium");
  std::string password;
  for (std::size_t i = 0; i < kPasswordLength; ++i)
    password += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
  return password;
}

// The names file of this process: one line per live catalogue. Rewritten
// whole on every change (the database client reads it on each new physical
// connection), in a temporary folder that goes when the last catalogue goes.
// Never destroyed itself, so catalogues held in static variables of a test
// can still remove their line at exit.
class NamesFile {
 public:
  static NamesFile& Instance() {
    static NamesFile* const file = new NamesFile;
    return *file;
  }

  void Add(const std::string& name, const std::string& location) {
    std::lock_guard lock(entries_lock_);
    if (folder_.empty()) MakeFolder();
    entries_[name] = location;
    Write();
  }
  void Remove(const std::string& name) {
    std::lock_guard lock(entries_lock_);
    entries_.erase(name);
    if (!entries_.empty()) return Write();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    folder_.clear();
  }

 private:
  void MakeFolder() {
    std::string pattern = (fs::temp_directory_path() / "qorn-namen-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw CatalogueError("cannot create a temporary folder");
    folder_ = pattern;
  }

  void Write() {
    const fs::path path = folder_ / "datenquellen";
    const fs::path next = folder_ / "datenquellen.neu";
    {
      std::ofstream out(next, std::ios::trunc);
      out << "# data sources of the catalogues of this test process\n";
      for (const auto& [name, location] : entries_) out << name << " = " << location << "\n";
      if (!out) throw CatalogueError("cannot write the names file " + next.string());
    }
    fs::rename(next, path);  // a reader sees the old or the new file, never half of one
    ::setenv("QORN_DATASOURCES", path.c_str(), 1);
  }

  std::mutex entries_lock_;  // guards entries_, folder_ and the file written from them
  std::map<std::string, std::string> entries_;
  fs::path folder_;  // empty while no catalogue is listed
};

// Unique within the process (the names file is per process), and with the pid
// unique across the test processes that share one PostgreSQL cluster.
std::string NextTag() {
  static int counter = 0;
  return "katalog_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// The seven tables emptied, children before parents.
constexpr std::string_view kDeleteAllRows =
    "DELETE FROM geschwister; DELETE FROM ehepartner; DELETE FROM raumschiffe; "
    "DELETE FROM klassen; DELETE FROM personen; DELETE FROM rassen; DELETE FROM planeten;";

}  // namespace

std::string BackendName(Backend backend) {
  switch (backend) {
    case Backend::Sqlite: return "Sqlite";
    case Backend::Postgres: return "Postgres";
    case Backend::Odbc: return "Odbc";
    case Backend::OdbcSqlite: return "OdbcSqlite";
  }
  return "Unknown";
}

void PrintTo(Backend backend, std::ostream* out) { *out << BackendName(backend); }

std::string BackendParamName::operator()(const testing::TestParamInfo<Backend>& info) const {
  return BackendName(info.param);
}

Catalogue::Catalogue(Backend backend, Content content)
    : backend_(backend), content_(content), password_(RandomPassword()) {
  const std::string tag = NextTag();
  data_source_ = tag;
  user_ = "nutzer_" + tag.substr(tag.find('_') + 1);
  store_ = OnSqlite(backend) ? MakeSqliteStore(tag, user_, password_, content)
                             : MakePostgresStore(tag, user_, password_, content);
  location_ = store_->Location();
  if (backend == Backend::Odbc) {
    odbctest::UseTestConfiguration();
    location_ = odbctest::DriverLocation(pgtest::Cluster::FromEnvironment(), tag);
  }
  if (backend == Backend::OdbcSqlite) {
    odbctest::UseTestConfiguration();
    location_ = odbctest::SqliteDriverLocation(location_.substr(location_.find(':') + 1));
  }
  NamesFile::Instance().Add(data_source_, location_);
}

Catalogue::~Catalogue() {
  try {
    NamesFile::Instance().Remove(data_source_);
  } catch (...) {
    // The file goes with the process anyway; a destructor must not throw.
  }
}

std::string Catalogue::ConnectionSetting() const {
  return "Provider=MSDAORA.1;Data Source=" + data_source_ + "; User ID=" + user_ +
         "; Password=" + password_ + "; ";
}

std::string Catalogue::Location() const { return location_; }

void Catalogue::Run(std::string_view sql) { store_->Run(sql, References::Unchecked); }

std::vector<Row> Catalogue::Rows(std::string_view sql, const std::vector<Value>& values) {
  return store_->Rows(sql, values);
}

Value Catalogue::Scalar(std::string_view sql, const std::vector<Value>& values) {
  std::vector<Row> rows = Rows(sql, values);
  if (rows.size() != 1 || rows.front().empty())
    throw CatalogueError("expected one row, got " + std::to_string(rows.size()) +
                         " from: " + std::string(sql));
  return rows.front().front();
}

long long Catalogue::Count(std::string_view sql, const std::vector<Value>& values) {
  const Value value = Scalar(sql, values);
  if (!value) throw CatalogueError("expected a number, got NULL from: " + std::string(sql));
  return std::stoll(*value);
}

void Catalogue::DropConstraints() { store_->DropConstraints(); }

void Catalogue::Reset() {
  store_->Run(kDeleteAllRows, References::Unchecked);
  store_->Run(qorn_sql::kSentinels, References::Checked);
  if (content_ == Content::Demo) store_->Run(qorn_sql::kDemoCatalogue, References::Checked);
}

}  // namespace qorn_test
