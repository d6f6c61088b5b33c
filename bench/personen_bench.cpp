// The three heaviest person pages on a 1,000-person SQLite catalogue, through
// HttpExtensionProc of the built library, beside the same queries through the
// SQLite C API in this binary: the detail page (five queries), the search list
// of all persons (one query of 1,000 rows), and the edit form (the person,
// the race list, four person lists of 1,000 options, siblings and spouse).
// The raw side (raw_sqlite.h) binds and steps each statement and appends
// every column's text to a page-sized string, so the ratio shows what the
// page steps cost on top of the database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "extension_double.h"
#include "logged_in_catalogue.h"
#include "operationen/personen/abfragen.h"
#include "raw_sqlite.h"
#include "statement_dialect.h"

namespace {

using qorn_test::ExtensionDouble;

constexpr int kPersons = 1000;  // the catalogue size the speed targets name
constexpr int kRaces = 20;
constexpr std::int64_t kShown = 500;  // a person with parents, two siblings and a spouse

// The statements of the pages, as the extension sends them.
using operationen::personen::kNumberQuery;
using operationen::personen::kParentQuery;
using operationen::personen::kPersonListQuery;
using operationen::personen::kRaceListQuery;
using operationen::personen::kSiblingNumbersQuery;
using operationen::personen::kSiblingsQuery;
using operationen::personen::kSpouseNumberQuery;
using operationen::personen::kSpouseQuery;
// The search as the SQLite backend runs it: its ORDER BY sorts NULLs last, as
// the statement texts expect.
const std::string kSearchQuery =
    adodb::detail::OrderWithNullsLast(operationen::personen::kSearchQuery);

// Parents are earlier persons; every person has two siblings and a spouse;
// every third person has two races.
std::string CatalogueSql() {
  std::string sql;
  for (int r = 1; r <= kRaces; ++r)
    sql += "INSERT INTO rassen VALUES (" + std::to_string(r) + ", 'Rasse " + std::to_string(r) +
           "', 'Typ', 100, 'Merkmale');";
  for (int no = 1; no <= kPersons + 1; ++no) {
    if (no == 100) continue;  // the sentinel is there already
    const int father = no > 2 && no - 2 != 100 ? no - 2 : 100;
    const int mother = no > 3 && no - 3 != 100 ? no - 3 : 100;
    sql += "INSERT INTO personen VALUES (" + std::to_string(no) + ", 'M\xC3\xBCller" +
           std::to_string(no % 97) + "', 'Vorname" + std::to_string(no) + "', " +
           std::to_string(1 + no % kRaces) + ", " +
           (no % 3 == 0 ? std::to_string(1 + (no + 7) % kRaces) : "100") + ", '" +
           (no % 2 ? "m" : "w") + "', '12.03.2301', NULL, 'Leutnant', 'Pilotin', " +
           std::to_string(father) + ", " + std::to_string(mother) + ", 'h', 'Bemerkung " +
           std::to_string(no) + "');";
  }
  // The persons in order, the sentinel left out; siblings and spouse are the
  // persons one, two and 500 places further on.
  std::vector<int> numbers;
  for (int no = 1; no <= kPersons + 1; ++no)
    if (no != 100) numbers.push_back(no);
  const auto other = [&](std::size_t i, std::size_t step) {
    return std::to_string(numbers[(i + step) % numbers.size()]);
  };
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string no = std::to_string(numbers[i]);
    sql += "INSERT INTO geschwister VALUES (" + no + ", " + other(i, 1) + "), (" + no + ", " +
           other(i, 2) + ");";
    sql += "INSERT INTO ehepartner VALUES (" + no + ", " + other(i, 500) + ");";
  }
  return sql;
}

// One catalogue, logged in, for the whole run.
qorn_bench::LoggedInCatalogue& TheBench() {
  static qorn_bench::LoggedInCatalogue bench{CatalogueSql()};
  return bench;
}

// Statements prepared once and kept, the fastest way the C API offers.
class Prepared {
 public:
  Prepared(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &raw, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    statement_.reset(raw);
  }
  // Runs the statement with an optional number or text bound to its '?' and
  // appends every column's text; returns the number of rows.
  std::size_t Run(std::string& page, std::int64_t number = -1, const char* text = nullptr) {
    sqlite3_stmt* raw = statement_.get();
    sqlite3_reset(raw);
    if (text != nullptr) sqlite3_bind_text(raw, 1, text, -1, SQLITE_STATIC);
    else if (number >= 0) sqlite3_bind_int64(raw, 1, number);
    return qorn_bench::AppendRows(raw, page);
  }

 private:
  qorn_bench::SqliteStatement statement_;
};

void DetailPage(benchmark::State& state) {
  const auto& extension = ExtensionDouble::Instance();
  TheBench();
  const std::string query = "Kommando=PersonSuchenAuswaehlen&Nummer=" + std::to_string(kShown);
  std::size_t bytes = 0;
  for (auto _ : state) bytes += extension.GetPage(query).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}

void DetailQueriesRaw(benchmark::State& state) {
  sqlite3* db = TheBench().db.get();
  Prepared person(db, kNumberQuery), parent(db, kParentQuery), siblings(db, kSiblingsQuery),
      spouse(db, kSpouseQuery);
  for (auto _ : state) {
    std::string page;
    person.Run(page, kShown);
    parent.Run(page, kShown - 2);
    parent.Run(page, kShown - 3);
    siblings.Run(page, kShown);
    spouse.Run(page, kShown);
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
}

void SearchListOfAll(benchmark::State& state) {
  const auto& extension = ExtensionDouble::Instance();
  TheBench();
  std::size_t bytes = 0;
  for (auto _ : state) bytes += extension.PostPage("Kommando=PersonSuchen&Suchparameter=").size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}

void SearchQueryRaw(benchmark::State& state) {
  Prepared search(TheBench().db.get(), kSearchQuery);
  for (auto _ : state) {
    std::string page;
    search.Run(page, -1, "%%");
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
}

void EditForm(benchmark::State& state) {
  const auto& extension = ExtensionDouble::Instance();
  TheBench();
  const std::string query = "Kommando=PersonAendernAuswaehlen&Nummer=" + std::to_string(kShown);
  std::size_t bytes = 0;
  for (auto _ : state) bytes += extension.GetPage(query).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}

void EditFormQueriesRaw(benchmark::State& state) {
  sqlite3* db = TheBench().db.get();
  Prepared person(db, kNumberQuery), races(db, kRaceListQuery), persons(db, kPersonListQuery),
      sibling_numbers(db, kSiblingNumbersQuery), spouse_number(db, kSpouseNumberQuery);
  for (auto _ : state) {
    std::string page;
    person.Run(page, kShown);
    races.Run(page);
    persons.Run(page);
    persons.Run(page);
    sibling_numbers.Run(page, kShown);
    persons.Run(page);
    spouse_number.Run(page, kShown);
    persons.Run(page);
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(DetailPage);
BENCHMARK(DetailQueriesRaw);
BENCHMARK(SearchListOfAll);
BENCHMARK(SearchQueryRaw);
BENCHMARK(EditForm);
BENCHMARK(EditFormQueriesRaw);

}  // namespace

BENCHMARK_MAIN();
