// Speed of the ODBC backend: the five queries of a person detail page on a
// 1,000-person PostgreSQL catalogue through PostgreSQL's ODBC driver, beside
// the same through libpq, same cluster, same binary (target: ODBC at most 1.5
// times the libpq time). The cluster, the catalogue, the driver configuration
// and a names file of the benchmark's own are made in a temporary folder at
// start and removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "odbctest.h"
#include "person_detail.h"
#include "pgtest.h"
#include "sql_texts.h"

namespace {

constexpr int persons = 1000;
constexpr int first_person = 101;  // 100 is the sentinel
constexpr int races = 20;
constexpr const char* password = "odbc-bench-leser";

// The catalogue of bench/adodb_bench: parents are earlier persons, two
// siblings and a spouse each, two races for every third person.
std::string CatalogueRows() {
  std::string sql;
  for (int r = 1; r <= races; ++r) {
    sql += "INSERT INTO rassen VALUES (" + std::to_string(r) + ", 'Rasse " + std::to_string(r) + "', 'Typ', 100, 'Merkmale');";
  }
  for (int i = 0; i < persons; ++i) {
    const int no = first_person + i;
    const int father = i >= 2 ? no - 2 : 100, mother = i >= 3 ? no - 3 : 100;
    sql += "INSERT INTO personen VALUES (" + std::to_string(no) + ", 'M\xC3\xBCller" + std::to_string(i % 97) +
           "', 'Vorname" + std::to_string(i) + "', " + std::to_string(1 + i % races) + ", " +
           (i % 3 == 0 ? std::to_string(1 + (i + 7) % races) : "100") + ", '" + (i % 2 ? "m" : "w") +
           "', '12.03.2301', NULL, 'Leutnant', 'Pilotin', " + std::to_string(father) + ", " +
           std::to_string(mother) + ", 'h', 'Bemerkung zu Person " + std::to_string(no) + "');";
  }
  for (int i = 0; i < persons; ++i) {
    const int no = first_person + i;
    const int a = first_person + (i + 1) % persons, b = first_person + (i + 2) % persons;
    sql += "INSERT INTO geschwister VALUES (" + std::to_string(no) + ", " + std::to_string(a) + "), (" +
           std::to_string(no) + ", " + std::to_string(b) + ");";
    sql += "INSERT INTO ehepartner VALUES (" + std::to_string(no) + ", " +
           std::to_string(first_person + (i + 500) % persons) + ");";
  }
  return sql;
}

struct Setup {
  std::string folder;
  std::unique_ptr<pgtest::OwnCluster> cluster;
  std::string libpq_setting = std::string("Provider=MSDAORA.1;Data Source=libpq; User ID=leser; Password=") + password + ";";
  std::string odbc_setting = std::string("Provider=MSDAORA.1;Data Source=odbc; User ID=leser; Password=") + password + ";";
};

Setup* setup = nullptr;

void MakeEverything() {
  setup = new Setup;
  std::string pattern = "/tmp/odbc-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  std::filesystem::permissions(pattern, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  setup->folder = pattern;
  odbctest::UseTestConfiguration();
  setup->cluster = std::make_unique<pgtest::OwnCluster>(setup->folder + "/pg");
  const pgtest::Cluster& c = setup->cluster->cluster();
  c.CreateLoginRole("leser", password);
  c.CreateDatabase("katalog", "leser");
  c.RunAsSuperuser(std::string(qorn_sql::kPostgresSchema) + ";" + std::string(qorn_sql::kSentinels) + ";" + CatalogueRows() +
                       "GRANT SELECT ON ALL TABLES IN SCHEMA public TO leser; ANALYZE;",
                   "katalog");
  std::ofstream(setup->folder + "/datenquellen") << "libpq = " << c.Location("katalog") << "\n"
                                                 << "odbc = " << odbctest::DriverLocation(c, "katalog") << "\n";
  setenv("QORN_DATASOURCES", (setup->folder + "/datenquellen").c_str(), 1);
}

void RemoveEverything() {
  setup->cluster.reset();
  std::filesystem::remove_all(setup->folder);
  delete setup;
}

void BM_PersonDetail_Libpq(benchmark::State& state) {
  qorn_bench::PersonDetailThroughAdodb(state, setup->libpq_setting, first_person, persons);
}
void BM_PersonDetail_Odbc(benchmark::State& state) {
  qorn_bench::PersonDetailThroughAdodb(state, setup->odbc_setting, first_person, persons);
}

// Medians over repetitions, as the target is stated.
constexpr int repetitions = 9;

BENCHMARK(BM_PersonDetail_Libpq)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PersonDetail_Odbc)->Repetitions(repetitions)->ReportAggregatesOnly(true);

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
