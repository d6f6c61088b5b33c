// The planet search list and the ship detail page on a SQLite catalogue of
// 10,000 planets and 1,000 ships, through HttpExtensionProc of the built
// library, beside the same queries through the SQLite C API in this binary.
// The list runs at 1,000 and at 10,000 rows (the same query, two search
// texts), so its cost per row shows whether it grows linearly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue.h"
#include "extension_double.h"
#include "logged_in_catalogue.h"
#include "raw_sqlite.h"

namespace {

using qorn_test::ExtensionDouble;

constexpr int kPlanets = 10000;  // the catalogue size the speed targets name
constexpr int kRingEvery = 10;   // every tenth planet is a "Ring" planet: 1,000 rows
constexpr int kShips = 1000;
constexpr int kClasses = 50;
constexpr int kCaptains = 200;
constexpr std::int64_t kShownShip = 502;  // with a captain, a registry number and all measures
constexpr int kRowsPerInsert = 500;       // rows per INSERT, so loading takes a few statements

// The statements of the pages, as the extension sends them.
constexpr std::string_view kPlanetSearchQuery =
    "select distinct planeten.planet_id PLplanet_id, planeten.bezeichnung PLbezeichnung, "
    "planeten.klasse PLklasse, planeten.quadrant PLquadrant, planeten.klima PLklima, "
    "planeten.monde PLmonde from planeten "
    "where planeten.bezeichnung <> 'Dummy' and planeten.bezeichnung like ? "
    "order by planeten.bezeichnung";
constexpr std::string_view kShipNumberQuery =
    "select distinct raumschiffe.raumschiff_no RSraumschiff_no, "
    "raumschiffe.bezeichnung RSbezeichnung, raumschiffe.reg_no RSreg_no, "
    "raumschiffe.indienststellung RSindienststellung, raumschiffe.status RSstatus, "
    "raumschiffe.bemerkung RSbemerkung, klassen.bezeichnung Kbezeichnung, klassen.typ Ktyp, "
    "klassen.besatzung Kbesatzung, klassen.laenge Klaenge, klassen.breite Kbreite, "
    "klassen.hoehe Khoehe, klassen.masse Kmasse, klassen.hoechstgeschw khoechstgeschw, "
    "klassen.betreiber Kbetreiber, klassen.besonderheit Kbesonderheit, "
    "personen.person_no Pperson_no, personen.name Pname, personen.vorname Pvorname "
    "from raumschiffe, klassen, personen "
    "where raumschiffe.klasse = klassen.klasse_id and raumschiffe.captain = personen.person_no "
    "and raumschiffe.raumschiff_no = ?";

// Joins its arguments into one text (built with += so GCC sees no overlap).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string text;
  ((text += parts), ...);
  return text;
}

// Appends rows to a multi-row INSERT, starting a new statement every kRowsPerInsert rows.
class Inserts {
 public:
  explicit Inserts(std::string head) : head_(std::move(head)) {}
  void Add(const std::string& row) {
    if (rows_ % kRowsPerInsert == 0) {
      if (rows_ != 0) sql_ += ';';
      sql_ += head_;
    } else {
      sql_ += ", ";
    }
    sql_ += row;
    ++rows_;
  }
  const std::string& Sql() const { return sql_; }

 private:
  std::string head_;
  std::string sql_;
  int rows_ = 0;
};

std::string PlanetSql() {
  const char* quadrants[] = {"'A'", "'B'", "'C'", "'D'", "null"};
  Inserts planets("insert into planeten values ");
  for (int no = 1; no <= kPlanets + 1; ++no) {
    if (no == 100) continue;  // the sentinel is there already
    const std::string n = std::to_string(no);
    planets.Add(Cat("(", n, ", '", no % kRingEvery == 3 ? "Ringwelt " : "Welt ", n, "', 'M', ",
                    quadrants[no % 5], ", 'gem\xC3\xA4\xC3\x9Figt', ", std::to_string(no % 7),
                    ")"));
  }
  return planets.Sql();
}

std::string ShipSql() {
  Inserts captains("insert into personen (person_no, name, vorname) values ");
  for (int no = 1; no <= kCaptains + 1; ++no) {
    if (no == 100) continue;
    captains.Add(Cat("(", std::to_string(no), ", 'Kapit\xC3\xA4n", std::to_string(no), "', ",
                     no % 4 == 0 ? "null" : "'Vorname'", ")"));
  }
  Inserts classes("insert into klassen values ");
  for (int no = 1; no <= kClasses; ++no) {
    classes.Add(Cat("(", std::to_string(no), ", 'Klasse ", std::to_string(no),
                    "', 'Kreuzer', 430, 288.6, 127.1, 72.6, 1000000, 9.975, 'F\xC3\xB6",
                    "deration', "
                    "'Untertasse & Rumpf')"));
  }
  Inserts ships("insert into raumschiffe values ");
  for (int no = 1; no <= kShips; ++no) {
    const int captain = no % 10 == 0 ? 100 : 1 + no % kCaptains;  // every tenth has none
    const std::string n = std::to_string(no);
    ships.Add(Cat("(", n, ", 'Schiff ", n, "', ", no % 3 == 0 ? "null" : Cat("'NCC-", n, "'"),
                  ", '2245', 'aktiv', 'Bemerkung', ", std::to_string(1 + no % kClasses), ", ",
                  std::to_string(captain), ")"));
  }
  return Cat(captains.Sql(), ";", classes.Sql(), ";", ships.Sql());
}

// One catalogue, logged in, for the whole run.
qorn_bench::LoggedInCatalogue& TheBench() {
  static qorn_bench::LoggedInCatalogue bench{PlanetSql(), ShipSql()};
  return bench;
}

// The search text that lists state.range(0) planets.
std::string SearchTextFor(std::int64_t rows) { return rows == kPlanets ? "" : "Ring"; }

void PlanetListPage(benchmark::State& state) {
  TheBench();
  const auto& extension = ExtensionDouble::Instance();
  const std::string body =
      Cat("Kommando=PlanetSuchen&Suchparameter=", SearchTextFor(state.range(0)));
  std::size_t bytes = 0;
  // The response as the server receives it, not copied again into a page.
  for (auto _ : state) bytes += extension.Post(body).writes.front().size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
  state.counters["rows"] = static_cast<double>(state.range(0));
}

void PlanetListRaw(benchmark::State& state) {
  sqlite3* db = TheBench().db.get();
  const std::string pattern = Cat("%", SearchTextFor(state.range(0)), "%");
  std::size_t rows = 0;
  for (auto _ : state) {
    std::string page;
    rows = qorn_bench::RunRaw(db, kPlanetSearchQuery, page, -1, pattern.c_str());
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
}

void ShipDetailPage(benchmark::State& state) {
  TheBench();
  const auto& extension = ExtensionDouble::Instance();
  const std::string query = "Kommando=SchiffSuchenAuswaehlen&Nummer=" + std::to_string(kShownShip);
  std::size_t bytes = 0;
  for (auto _ : state) bytes += extension.Get(query).writes.front().size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}

void ShipDetailRaw(benchmark::State& state) {
  sqlite3* db = TheBench().db.get();
  for (auto _ : state) {
    std::string page;
    qorn_bench::RunRaw(db, kShipNumberQuery, page, kShownShip);
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
}

// The best case of the raw side: the statement prepared once, then only
// reset, bound and stepped, as a client that caches its statements does.
void ShipDetailRawPrepared(benchmark::State& state) {
  const qorn_bench::SqliteStatement statement =
      qorn_bench::Prepare(TheBench().db.get(), kShipNumberQuery);
  for (auto _ : state) {
    std::string page;
    sqlite3_reset(statement.get());
    sqlite3_bind_int64(statement.get(), 1, kShownShip);
    qorn_bench::AppendRows(statement.get(), page);
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(PlanetListPage)->Arg(kPlanets / kRingEvery)->Arg(kPlanets)->Unit(benchmark::kMillisecond);
BENCHMARK(PlanetListRaw)->Arg(kPlanets / kRingEvery)->Arg(kPlanets)->Unit(benchmark::kMillisecond);
BENCHMARK(ShipDetailPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShipDetailRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShipDetailRawPrepared)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
