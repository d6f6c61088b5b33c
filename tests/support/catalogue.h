// A fresh catalogue for database tests, on either backend: a SQLite file in a
// temporary folder, or a database of its own on the test PostgreSQL cluster
// (the `postgres` CTest fixture), with a login of its own. It lists itself in
// the process's names file and points QORN_DATASOURCES there, so the database
// client finds it by its data-source name like any other.
//
// Create one per test suite (SetUpTestSuite) and call Reset() between tests
// that need a clean slate: creating costs a schema load (and on PostgreSQL a
// CREATE DATABASE), Reset() only a few deletes.
//
// Construct and destroy catalogues on one thread while no other thread reads
// the environment: listing a catalogue rewrites the names file and sets the
// variable.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qorn_test {

// The catalogue's seven tables, each after those its rows refer to.
inline constexpr const char* kCatalogueTables[] = {
    "planeten", "rassen", "personen", "klassen", "raumschiffe", "geschwister", "ehepartner"};

// Odbc: a PostgreSQL catalogue on the test cluster, listed in the names file
// by PostgreSQL's ODBC driver, so the database client reaches it over ODBC.
// OdbcSqlite: a SQLite file listed by SQLite's ODBC driver, a second driver
// with its own ways (its types, its texts, no login of its own).
enum class Backend { Sqlite, Postgres, Odbc, OdbcSqlite };

// The four, for suites parameterised on Backend.
inline constexpr Backend kAllBackends[] = {Backend::Sqlite, Backend::Postgres, Backend::Odbc,
                                           Backend::OdbcSqlite};

// Whether the database behind is SQLite (read natively or over ODBC): its
// types, its LIKE and its accounts table are SQLite's.
inline bool OnSqlite(Backend backend) {
  return backend == Backend::Sqlite || backend == Backend::OdbcSqlite;
}

// "Sqlite", "Postgres", "Odbc" or "OdbcSqlite".
std::string BackendName(Backend backend);
// So gtest prints a Backend parameter by name.
void PrintTo(Backend backend, std::ostream* out);
// Names the cases of a suite parameterised on Backend:
//   INSTANTIATE_TEST_SUITE_P(AllBackends, PlanetPages,
//       testing::ValuesIn(kAllBackends), BackendParamName{});
struct BackendParamName {
  std::string operator()(const testing::TestParamInfo<Backend>& info) const;
};

// What a new catalogue holds besides its tables.
enum class Content {
  Sentinels,  // only the three rows numbered 100
  Demo,       // the sentinels and the demo catalogue
};

// One row of a result: each value as text (UTF-8), nullopt for NULL. Numbers
// come as the backend writes them: PostgreSQL writes numeric(12,3) measures
// with three decimals ("12.500"), SQLite writes REAL without trailing zeros.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// Raised when a statement of the fixture itself fails; the text names the
// database's complaint.
struct CatalogueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CatalogueStore;  // the backend behind a Catalogue

class Catalogue {
 public:
  explicit Catalogue(Backend backend, Content content = Content::Sentinels);
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  Backend backend() const { return backend_; }

  // What a login names: the data source (as listed in the names file), the
  // user and the password of this catalogue's one account.
  const std::string& DataSource() const { return data_source_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  // The connection setting the login page would build for that account, for
  // tests that open connections directly.
  std::string ConnectionSetting() const;
  // The location written into the names file: "sqlite:/abs/path",
  // "postgresql://..." or "odbc:Driver={PostgreSQL Unicode};...".
  std::string Location() const;

  // Runs one or more statements (standard SQL, UTF-8, separated by ';') with
  // full rights. References are not checked here, so a test can store the
  // rows an older catalogue may hold: a race that names no planet, a spouse
  // row whose partner no longer exists.
  void Run(std::string_view sql);
  // One statement with values bound to $1, $2, ... (texts, nullopt for NULL;
  // the database converts them to the column's kind). Returns every row.
  std::vector<Row> Rows(std::string_view sql, const std::vector<Value>& values = {});
  // The first column of the one row the statement yields; throws unless it
  // yields exactly one row.
  Value Scalar(std::string_view sql, const std::vector<Value>& values = {});
  // Scalar() read as a whole number, for counts; throws on NULL.
  long long Count(std::string_view sql, const std::vector<Value>& values = {});

  // Makes the catalogue one that our schema did not create, as a database
  // migrated from another server may be: no column refuses NULL and no link
  // is a foreign key (on SQLite no key is declared at all). Rows stay.
  void DropConstraints();

  // Deletes every row of the seven tables and puts the sentinel rows back,
  // exactly as a new catalogue has them; the demo catalogue too when it was
  // created with it. The account stays.
  void Reset();

 private:
  Backend backend_;
  Content content_;
  std::string data_source_;
  std::string user_;
  std::string password_;
  std::string location_;
  std::unique_ptr<CatalogueStore> store_;
};

}  // namespace qorn_test
