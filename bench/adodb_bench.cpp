// Speed of the database client: (1) Open of a setting that is in the pool, on
// SQLite and on PostgreSQL (target: at most 20 us median); (2) the five queries
// of a person detail page through adodb against a 1,000-person SQLite
// catalogue, beside the same five prepared statements through the SQLite C
// API in the same binary (target: adodb at most 1.3 times the raw time).
// The catalogue, a names file and a PostgreSQL cluster of the benchmark's own
// are made in a temporary folder at start and removed at the end.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "adodb/adodb.h"
#include "catalogue_versions.h"
#include "person_detail.h"
#include "pgtest.h"
#include "raw_sqlite.h"

namespace {

// The client these tests open their connections through.
adodb::Client& TestClient() {
  static adodb::Client client(qorn_schema::kCatalogueVersion);
  return client;
}

// Persons in the catalogue, as the speed target states it.
using qorn_bench::kFirstPerson;
using qorn_bench::kPersons;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message == nullptr ? "?" : message;
    sqlite3_free(message);
    throw std::runtime_error("catalogue SQL failed: " + text);
  }
}

const std::string kPassword = [] {
  unsigned char bytes[12];
  if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
  randombytes_buf(bytes, sizeof bytes);
  std::string out = "pw";
  for (unsigned char b : bytes) out += "0123456789abcdef"[b & 15];
  return out;
}();

// The 1,000-person catalogue: parents are earlier persons, two siblings and a
// spouse each, two races for every third person.
void MakeCatalogue(const std::string& path) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  qorn_bench::SqliteDb db(raw);
  Exec(raw, ReadFile(QORN_SQLITE_SCHEMA));
  Exec(raw, ReadFile(QORN_SQLITE_SENTINELS));
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, kPassword.data(), kPassword.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("cannot hash");
  }
  Exec(raw,
       std::string("INSERT INTO konten (nutzer, passwort_hash) VALUES ('leser', '") + hash + "')");
  const std::string sql = "BEGIN;" + qorn_bench::PersonCatalogueRows() + "COMMIT;";
  Exec(raw, sql);
}

struct Setup {
  std::string folder;
  std::string catalogue;
  std::string sqlite_setting =
      "Provider=MSDAORA.1;Data Source=katalog; User ID=leser; Password=" + kPassword + "; ";
  std::string postgres_setting;
  std::unique_ptr<pgtest::OwnCluster> cluster;
};

Setup* setup = nullptr;

void MakeEverything() {
  setup = new Setup;
  std::string pattern = "/tmp/adodb-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  std::filesystem::permissions(pattern, std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  setup->folder = pattern;
  setup->catalogue = setup->folder + "/katalog.db";
  MakeCatalogue(setup->catalogue);
  std::string names = "katalog = sqlite:katalog.db\n";
  try {
    setup->cluster = std::make_unique<pgtest::OwnCluster>(setup->folder + "/pg");
    const pgtest::Cluster& c = setup->cluster->cluster();
    c.CreateLoginRole("leser", kPassword);
    c.CreateDatabase("katalog", "leser");
    names += "zentral = " + c.Location("katalog") + "\n";
    setup->postgres_setting =
        "Provider=MSDAORA.1;Data Source=zentral; User ID=leser; Password=" + kPassword + "; ";
  } catch (const std::exception& e) {
    fprintf(stderr, "no PostgreSQL cluster (%s): its benchmark is skipped\n", e.what());
  }
  std::ofstream(setup->folder + "/datenquellen") << names;
  setenv("QORN_DATASOURCES", (setup->folder + "/datenquellen").c_str(), 1);
}

void RemoveEverything() {
  setup->cluster.reset();
  std::filesystem::remove_all(setup->folder);
  delete setup;
}

void OpenFromPool(benchmark::State& state, const std::string& setting) {
  if (setting.empty()) {
    state.SkipWithError("no PostgreSQL cluster");
    return;
  }
  adodb::Connection c;
  c.Open(TestClient(), setting);  // the one physical connect and password check
  c.Close();
  for (auto _ : state) {
    c.Open(TestClient(), setting);
    c.Close();
  }
}

void BM_OpenFromPool_Sqlite(benchmark::State& state) { OpenFromPool(state, setup->sqlite_setting); }
void BM_OpenFromPool_Postgres(benchmark::State& state) {
  OpenFromPool(state, setup->postgres_setting);
}

void BM_PersonDetail_Adodb(benchmark::State& state) {
  qorn_bench::PersonDetailThroughAdodb(state, TestClient(), setup->sqlite_setting, kFirstPerson,
                                       kPersons);
}

// The same five statements through the C API: prepared once, bound, stepped,
// every column copied out as the client does.
std::size_t StepAll(sqlite3_stmt* s, std::int64_t key, std::int64_t* father = nullptr,
                    std::int64_t* mother = nullptr) {
  sqlite3_bind_int64(s, 1, key);
  std::size_t bytes = 0;
  const int width = sqlite3_column_count(s);
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int col = 0; col < width; ++col) {
      if (sqlite3_column_type(s, col) == SQLITE_TEXT) {
        std::string text(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
        bytes += text.size();
        benchmark::DoNotOptimize(text);
      } else {
        benchmark::DoNotOptimize(sqlite3_column_int64(s, col));
        bytes += sizeof(std::int64_t);
      }
    }
    if (father != nullptr) *father = sqlite3_column_int64(s, 8);
    if (mother != nullptr) *mother = sqlite3_column_int64(s, 9);
  }
  sqlite3_reset(s);
  return bytes;
}

void BM_PersonDetail_RawSqlite(benchmark::State& state) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(setup->catalogue.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  qorn_bench::SqliteDb db(raw);
  auto prepare = [&](std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v3(raw, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                       nullptr);
    return qorn_bench::SqliteStatement(s);
  };
  const qorn_bench::SqliteStatement person = prepare(qorn_bench::kNumberQuery),
                                    parent = prepare(qorn_bench::kParentQuery),
                                    siblings = prepare(qorn_bench::kSiblingsQuery),
                                    spouse = prepare(qorn_bench::kSpouseQuery);
  int i = 0;
  for (auto _ : state) {
    const std::int64_t no = kFirstPerson + (i++ * 37) % kPersons;
    std::int64_t father = 100, mother = 100;
    std::size_t bytes = StepAll(person.get(), no, &father, &mother);
    bytes += StepAll(parent.get(), father);
    bytes += StepAll(parent.get(), mother);
    bytes += StepAll(siblings.get(), no);
    bytes += StepAll(spouse.get(), no);
    benchmark::DoNotOptimize(bytes);
  }
}

// Medians over repetitions, as the targets are stated.
constexpr int kRepetitions = 9;

BENCHMARK(BM_OpenFromPool_Sqlite)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenFromPool_Postgres)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PersonDetail_Adodb)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PersonDetail_RawSqlite)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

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
