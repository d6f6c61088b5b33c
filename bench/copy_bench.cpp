// Speed of qornadmin copy: a generated catalogue of 100,000 persons (with two
// siblings and a spouse each, 400,000 rows in all) from SQLite to PostgreSQL,
// from PostgreSQL to SQLite, from ODBC on the same PostgreSQL database to
// SQLite, and from SQLite to ODBC (one row per statement), each the whole program in a child
// process as its users run it; reported as rows and persons per second. The cluster of the
// benchmark's own and the files live in a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "catalogue_tools.h"
#include "odbctest.h"
#include "pgtest.h"
#include "raw_sqlite.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPersons = 100000;
constexpr int kFirstPerson = 101;  // 100 is the sentinel
constexpr int kRaces = 20;
constexpr int kRows =
    kPersons * 4 + kRaces + 3;  // persons, siblings twice, spouses; races; the sentinels
constexpr const char* kPassword = "copy-bench-schreiber";

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
}

// The catalogue, written by qornadmin init and filled through prepared
// statements: parents are earlier persons, two races for every third person.
void MakeCatalogue(const fs::path& file, const fs::path& scratch) {
  const qorn_test::ToolRun init =
      qorn_test::RunTool(QORNADMIN_PATH, {"init", file.string()}, "", scratch);
  if (init.exit_code != 0) throw std::runtime_error("qornadmin init failed: " + init.err);
  sqlite3* raw = nullptr;
  sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  qorn_bench::SqliteDb db(raw);
  Exec(raw, "BEGIN");
  for (int r = 1; r <= kRaces; ++r) {
    Exec(raw,
         ("INSERT INTO rassen VALUES (" + std::to_string(r) + ", 'Rasse', 'Typ', 100, 'Merkmale')")
             .c_str());
  }
  sqlite3_stmt* person = nullptr;
  sqlite3_prepare_v2(
      raw,
      "INSERT INTO personen VALUES (?1, 'M\xC3\xBCller ' || (?1 % 97), 'Vorname ' || ?1, ?2, ?3, 'w', "
      "'12.03.2301', NULL, 'Leutnant', 'Pilotin', ?4, ?5, 'h', 'Bemerkung zu Person ' || ?1)",
      -1, &person, nullptr);
  qorn_bench::SqliteStatement p(person);
  for (int i = 0; i < kPersons; ++i) {
    const int no = kFirstPerson + i;
    sqlite3_bind_int(person, 1, no);
    sqlite3_bind_int(person, 2, 1 + i % kRaces);
    sqlite3_bind_int(person, 3, i % 3 == 0 ? 1 + (i + 7) % kRaces : 100);
    sqlite3_bind_int(person, 4, i >= 2 ? no - 2 : 100);
    sqlite3_bind_int(person, 5, i >= 3 ? no - 3 : 100);
    if (sqlite3_step(person) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(raw));
    sqlite3_reset(person);
  }
  sqlite3_stmt* link = nullptr;
  sqlite3_prepare_v2(raw, "INSERT INTO geschwister VALUES (?1, ?2), (?1, ?3)", -1, &link, nullptr);
  qorn_bench::SqliteStatement l(link);
  sqlite3_stmt* spouse = nullptr;
  sqlite3_prepare_v2(raw, "INSERT INTO ehepartner VALUES (?1, ?2)", -1, &spouse, nullptr);
  qorn_bench::SqliteStatement s(spouse);
  for (int i = 0; i < kPersons; ++i) {
    const int no = kFirstPerson + i;
    sqlite3_bind_int(link, 1, no);
    sqlite3_bind_int(link, 2, kFirstPerson + (i + 1) % kPersons);
    sqlite3_bind_int(link, 3, kFirstPerson + (i + 2) % kPersons);
    sqlite3_bind_int(spouse, 1, no);
    sqlite3_bind_int(spouse, 2, kFirstPerson + (i + kPersons / 2) % kPersons);
    if (sqlite3_step(link) != SQLITE_DONE || sqlite3_step(spouse) != SQLITE_DONE) {
      throw std::runtime_error(sqlite3_errmsg(raw));
    }
    sqlite3_reset(link);
    sqlite3_reset(spouse);
  }
  Exec(raw, "COMMIT");
}

struct Setup {
  fs::path folder;
  fs::path catalogue;
  fs::path empty;  // only the sentinel rows
  std::unique_ptr<pgtest::OwnCluster> cluster;
  std::string postgres;
  std::string odbc;
  std::string
      odbc_target_libpq;  // the ODBC target's database through libpq, which creates its tables
  std::string odbc_target;
};

Setup* setup = nullptr;

void MakeEverything() {
  setup = new Setup;
  std::string pattern = "/tmp/copy-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  fs::permissions(pattern, fs::perms::others_exec, fs::perm_options::add);
  setup->folder = pattern;
  setup->catalogue = setup->folder / "katalog.db";
  MakeCatalogue(setup->catalogue, setup->folder);
  setup->empty = setup->folder / "leer.db";
  if (qorn_test::RunTool(QORNADMIN_PATH, {"init", setup->empty.string()}, "", setup->folder)
          .exit_code != 0) {
    throw std::runtime_error("qornadmin init failed");
  }
  odbctest::UseTestConfiguration();
  setup->cluster = std::make_unique<pgtest::OwnCluster>((setup->folder / "pg").string());
  const pgtest::Cluster& c = setup->cluster->cluster();
  c.CreateLoginRole("schreiber", kPassword);
  c.CreateDatabase("katalog", "schreiber");
  setup->postgres = c.Location("katalog");
  setup->odbc = odbctest::DriverLocation(c, "katalog");
  c.CreateDatabase("odbcziel", "schreiber");
  setup->odbc_target_libpq = c.Location("odbcziel");
  setup->odbc_target = odbctest::DriverLocation(c, "odbcziel");
  const std::string logins = std::string("schreiber\n") + kPassword + "\n";
  const qorn_test::ToolRun tables = qorn_test::RunTool(
      QORNADMIN_PATH, {"copy", "sqlite:" + setup->empty.string(), setup->odbc_target_libpq}, logins,
      setup->folder);
  if (tables.exit_code != 0)
    throw std::runtime_error("creating the ODBC target's tables failed: " + tables.err);
}

void RemoveEverything() {
  setup->cluster.reset();
  fs::remove_all(setup->folder);
  delete setup;
}

void Copy(benchmark::State& state, const std::vector<std::string>& args,
          const std::string& logins) {
  std::vector<std::string> all = {"copy"};
  all.insert(all.end(), args.begin(), args.end());
  const qorn_test::ToolRun run = qorn_test::RunTool(QORNADMIN_PATH, all, logins, setup->folder);
  if (run.exit_code != 0) state.SkipWithError(("qornadmin copy failed: " + run.err).c_str());
}

void Report(benchmark::State& state) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["persons/s"] =
      benchmark::Counter(static_cast<double>(kPersons) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

const std::string kLogin = std::string("schreiber\n") + kPassword + "\n";

void BM_Copy_SqliteToPostgres(benchmark::State& state) {
  for (auto _ : state)
    Copy(state, {"sqlite:" + setup->catalogue.string(), setup->postgres, "--replace"}, kLogin);
  Report(state);
}

void ToSqlite(benchmark::State& state, const std::string& from) {
  const fs::path target = setup->folder / "zurueck.db";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(target.string() + suffix);
    state.ResumeTiming();
    Copy(state, {from, "sqlite:" + target.string()}, kLogin);
  }
  Report(state);
}

void BM_Copy_PostgresToSqlite(benchmark::State& state) { ToSqlite(state, setup->postgres); }
void BM_Copy_OdbcToSqlite(benchmark::State& state) { ToSqlite(state, setup->odbc); }

// Into ODBC, whose target must hold the tables: the empty catalogue copied
// there through libpq at the start made them. Each run replaces the rows of
// the one before (TRUNCATE, as the server is PostgreSQL).
void BM_Copy_SqliteToOdbc(benchmark::State& state) {
  for (auto _ : state)
    Copy(state, {"sqlite:" + setup->catalogue.string(), setup->odbc_target, "--replace"}, kLogin);
  Report(state);
}

// A few whole copies, each seconds long: the median of three runs.
constexpr int kRepetitions = 3;

BENCHMARK(BM_Copy_SqliteToPostgres)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_PostgresToSqlite)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_OdbcToSqlite)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_SqliteToOdbc)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MakeEverything();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveEverything();
  return 0;
}
