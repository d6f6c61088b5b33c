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

#include "catalogue_versions.h"
#include "odbctest.h"
#include "person_detail.h"
#include "pgtest.h"
#include "sql_texts.h"

namespace {

// The client the benchmark opens its connections through.
adodb::Client& TestClient() {
  static adodb::Client client(qorn_schema::kCatalogueVersion);
  return client;
}

using qorn_bench::kFirstPerson;
using qorn_bench::kPersons;
constexpr const char* kPassword = "odbc-bench-leser";

struct Setup {
  std::string folder;
  std::unique_ptr<pgtest::OwnCluster> cluster;
  std::string libpq_setting =
      std::string("Provider=MSDAORA.1;Data Source=libpq; User ID=leser; Password=") + kPassword +
      ";";
  std::string odbc_setting =
      std::string("Provider=MSDAORA.1;Data Source=odbc; User ID=leser; Password=") + kPassword +
      ";";
};

Setup* setup = nullptr;

void MakeEverything() {
  setup = new Setup;
  std::string pattern = "/tmp/odbc-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  std::filesystem::permissions(pattern, std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  setup->folder = pattern;
  odbctest::UseTestConfiguration();
  setup->cluster = std::make_unique<pgtest::OwnCluster>(setup->folder + "/pg");
  const pgtest::Cluster& c = setup->cluster->cluster();
  c.CreateLoginRole("leser", kPassword);
  c.CreateDatabase("katalog", "leser");
  c.RunAsSuperuser(std::string(qorn_sql::kPostgresSchema) + ";" +
                       std::string(qorn_sql::kSentinels) + ";" + qorn_bench::PersonCatalogueRows() +
                       "GRANT SELECT ON ALL TABLES IN SCHEMA public TO leser; ANALYZE;",
                   "katalog");
  std::ofstream(setup->folder + "/datenquellen")
      << "libpq = " << c.Location("katalog") << "\n"
      << "odbc = " << odbctest::DriverLocation(c, "katalog") << "\n";
  setenv("QORN_DATASOURCES", (setup->folder + "/datenquellen").c_str(), 1);
}

void RemoveEverything() {
  setup->cluster.reset();
  std::filesystem::remove_all(setup->folder);
  delete setup;
}

void BM_PersonDetail_Libpq(benchmark::State& state) {
  qorn_bench::PersonDetailThroughAdodb(state, TestClient(), setup->libpq_setting, kFirstPerson,
                                       kPersons);
}
void BM_PersonDetail_Odbc(benchmark::State& state) {
  qorn_bench::PersonDetailThroughAdodb(state, TestClient(), setup->odbc_setting, kFirstPerson,
                                       kPersons);
}

// Medians over repetitions, as the target is stated.
constexpr int kRepetitions = 9;

BENCHMARK(BM_PersonDetail_Libpq)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PersonDetail_Odbc)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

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
