// What the version check and the change history cost an edit save: the save
// of a person with one sibling and one spouse, through a Site of browser
// scope in this process, on SQLite and on PostgreSQL (a cluster of the
// benchmark's own), side by side. "Today": a catalogue without the history
// and a form without the version, the save as it was before either. "Checked":
// a catalogue with the history and the form's version, so the save holds the
// row, reads its state, compares the version and writes one history row.
// Each save changes the rank, back and forth, so every one writes. Target:
// Checked at most 1.3 times Today.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "catalogue.h"
#include "extension_double.h"
#include "pgtest.h"
#include "site_double.h"

namespace {

namespace fs = std::filesystem;
using qorn_test::Backend;
using qorn_test::Catalogue;
using qorn_test::Client;

constexpr std::string_view kPersonSql = R"sql(
INSERT INTO rassen (rasse_id, bezeichnung, heimatwelt) VALUES (1, 'Mensch', 100);
INSERT INTO personen (person_no, name, vorname, rasse1, rasse2, vater, mutter, rang) VALUES
  (7, 'Sieben', 'Alt', 1, 100, 100, 100, 'A'),
  (12, 'Zwoelf', NULL, 1, 100, 100, 100, NULL),
  (57, 'Siebenundfuenfzig', NULL, 1, 100, 100, 100, NULL);
INSERT INTO geschwister (person_no, brusch) VALUES (7, 12);
INSERT INTO ehepartner (person_no, partner) VALUES (7, 57);
)sql";

const std::string kSaved =
    "<BIG>Eintrag gespeichert</BIG>";  // SavedLine, the line between head and foot

std::string SaveBody(std::string_view rank) {
  return "Kommando=PersonAendernSpeichern&NummerFeld=7&NameFeld=Sieben&VornameFeld=Alt"
         "&Rasse1Feld=1&Rasse2Feld=100&GeschlechtFeld=&GeburtsdatumFeld=&TodesdatumFeld="
         "&RangFeld=" +
         std::string(rank) +
         "&TaetigkeitFeld=&VaterFeld=100&MutterFeld=100&GeschwisterFeldVersteckt=%2012"
         "&FamilienstandFeld=&EhepartnerFeld=57&BemerkungFeld=";
}

// One catalogue, logged in by a browser of its own.
struct LoggedIn {
  LoggedIn(const qorn_test::SiteDouble& site, Backend backend, bool keeps_history)
      : catalogue(backend) {
    catalogue.Run(kPersonSql);
    if (!keeps_history) {
      catalogue.Run(backend == Backend::Sqlite
                        ? "DROP TABLE aenderungen; PRAGMA user_version = 2"
                        : "DROP TABLE aenderungen; UPDATE schemaversion SET version = 2");
    }
    site.CallAs(
        browser, "POST", "",
        qorn_test::LoginBody(catalogue.DataSource(), catalogue.User(), catalogue.Password()));
  }
  Catalogue catalogue;
  Client browser;
};

struct Setup {
  fs::path folder;
  std::unique_ptr<pgtest::OwnCluster> cluster;
  std::unique_ptr<qorn_test::SiteDouble> site;
  std::unique_ptr<LoggedIn> sqlite_today, sqlite_checked, postgres_today, postgres_checked;
};

Setup* setup = nullptr;

void MakeEverything() {
  setup = new Setup;
  std::string pattern = "/tmp/aenderungen-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  fs::permissions(pattern, fs::perms::others_exec, fs::perm_options::add);
  setup->folder = pattern;
  setup->cluster = std::make_unique<pgtest::OwnCluster>((setup->folder / "pg").string());
  setenv("QORN_PG_ENV", (setup->folder / "pg" / "env").c_str(), 1);
  setup->site = std::make_unique<qorn_test::SiteDouble>(
      qorn_test::ScopeSettings(operationen::LoginScope::Browser));
  const auto& site = *setup->site;
  setup->sqlite_today = std::make_unique<LoggedIn>(site, Backend::Sqlite, false);
  setup->sqlite_checked = std::make_unique<LoggedIn>(site, Backend::Sqlite, true);
  setup->postgres_today = std::make_unique<LoggedIn>(site, Backend::Postgres, false);
  setup->postgres_checked = std::make_unique<LoggedIn>(site, Backend::Postgres, true);
}

void RemoveEverything() {
  setup->sqlite_today.reset();
  setup->sqlite_checked.reset();
  setup->postgres_today.reset();
  setup->postgres_checked.reset();
  setup->site.reset();
  setup->cluster.reset();
  fs::remove_all(setup->folder);
  delete setup;
}

// The version the edit form of person 7 carries.
std::string FormVersion(LoggedIn& side) {
  const std::string form =
      setup->site->CallAs(side.browser, "GET", "Kommando=PersonAendernAuswaehlen&Nummer=7", "")
          .Page();
  constexpr std::string_view open = "NAME=\"StandFeld\" VALUE=\"";
  const std::size_t at = form.find(open);
  if (at == std::string::npos) return {};
  return form.substr(at + open.size(), 16);
}

void Saves(benchmark::State& state, LoggedIn& side, bool checked) {
  const auto save = [&](std::string_view rank, const std::string& version) {
    std::string body = SaveBody(rank);
    if (checked) body += "&StandFeld=" + version;
    return setup->site->CallAs(side.browser, "POST", "", body).Page();
  };
  // The versions of rank A and rank B, read once: the saves go from one to the
  // other, beginning at A (an earlier run may have left B).
  setup->site->CallAs(side.browser, "POST", "", SaveBody("A"));
  const std::string version_a = checked ? FormVersion(side) : std::string();
  save("B", version_a);
  const std::string version_b = checked ? FormVersion(side) : std::string();
  save("A", version_b);
  if (checked && (version_a.size() != 16 || version_b.size() != 16)) {
    state.SkipWithError("the form carries no version");
    return;
  }
  bool to_b = true;
  for (auto _ : state) {
    const std::string page = to_b ? save("B", version_a) : save("A", version_b);
    if (page.find(kSaved) == std::string::npos) {
      state.SkipWithError("a save was not stored");
      return;
    }
    to_b = !to_b;
  }
}

void BM_PersonSave_Sqlite_Today(benchmark::State& state) {
  Saves(state, *setup->sqlite_today, false);
}
void BM_PersonSave_Sqlite_CheckedWithHistory(benchmark::State& state) {
  Saves(state, *setup->sqlite_checked, true);
}
// The two halves apart: the version check on a catalogue without the history,
// and the history of a form without the version.
void BM_PersonSave_Sqlite_CheckedOnly(benchmark::State& state) {
  Saves(state, *setup->sqlite_today, true);
}
void BM_PersonSave_Sqlite_HistoryOnly(benchmark::State& state) {
  Saves(state, *setup->sqlite_checked, false);
}
void BM_PersonSave_Postgres_CheckedOnly(benchmark::State& state) {
  Saves(state, *setup->postgres_today, true);
}
void BM_PersonSave_Postgres_HistoryOnly(benchmark::State& state) {
  Saves(state, *setup->postgres_checked, false);
}
void BM_PersonSave_Postgres_Today(benchmark::State& state) {
  Saves(state, *setup->postgres_today, false);
}
void BM_PersonSave_Postgres_CheckedWithHistory(benchmark::State& state) {
  Saves(state, *setup->postgres_checked, true);
}

// Compare medians of repetitions (--benchmark_repetitions=5), best with
// --benchmark_enable_random_interleaving=true on a busy machine.
BENCHMARK(BM_PersonSave_Sqlite_Today);
BENCHMARK(BM_PersonSave_Sqlite_CheckedWithHistory);
BENCHMARK(BM_PersonSave_Postgres_Today);
BENCHMARK(BM_PersonSave_Postgres_CheckedWithHistory);
BENCHMARK(BM_PersonSave_Sqlite_CheckedOnly);
BENCHMARK(BM_PersonSave_Sqlite_HistoryOnly);
BENCHMARK(BM_PersonSave_Postgres_CheckedOnly);
BENCHMARK(BM_PersonSave_Postgres_HistoryOnly);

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
