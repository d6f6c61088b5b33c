// What finding a browser's login costs a page. Through HttpExtensionProc of
// two instances of the built library on one SQLite catalogue: one in process
// scope, logged in for the whole process; one in browser scope (a copy of the
// library file, loaded with QORN_LOGIN_SCOPE=browser) holding 10,000 sessions,
// asked with the cookie of one of them. The page is the planet by number, a
// page of one short query, so the lookup's share shows. Beside them the
// session table alone (SettingOf at 10,000 sessions, called directly).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "catalogue.h"
#include "extension_double.h"
#include "operationen/anmeldung/sitzungen.h"

namespace {

using qorn_test::Client;
using qorn_test::ExtensionDouble;

constexpr int kSessions = 10000;  // the table size the speed target names
constexpr const char* kPlanetPage = "Kommando=PlanetSuchenAuswaehlen&Nummer=1";

struct Bench {
  Bench() : catalogue(qorn_test::Backend::Sqlite) {
    catalogue.Run("insert into planeten values (1, 'Aldebaran', 'M', 'A', 'warm', 2)");
    const std::string login =
        "Kommando=Anmelden&Servername=" + qorn_test::UrlEncode(catalogue.DataSource()) +
        "&Nutzer=" + qorn_test::UrlEncode(catalogue.User()) +
        "&Passwort=" + qorn_test::UrlEncode(catalogue.Password());
    ExtensionDouble::Instance().PostPage(login);  // process scope, as loaded by default

    // A second instance of the library needs a file of its own: the loader
    // hands out the first one again for the same path.
    copy = std::filesystem::temp_directory_path() /
           ("qornisapi-browser-" + std::to_string(getpid()) + ".so");
    std::filesystem::copy_file(QORNISAPI_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    // All the sessions are one account's: its bound must hold them all, or
    // the measured one is pushed out and the page measured is the logged-out one.
    per_browser = std::make_unique<ExtensionDouble>(
        copy.string(),
        std::vector<std::string>{"QORN_LOGIN_SCOPE=browser",
                                 "QORN_SESSIONS_PER_ACCOUNT=" + std::to_string(kSessions)});
    for (int i = 0; i < kSessions; ++i) {
      Client client;
      per_browser->CallAs(client, "POST", "", login);
      if (i == kSessions / 2) measured = client;
    }
    per_browser->SetDefaultClient(measured);
  }
  ~Bench() {
    per_browser.reset();
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
  }

  qorn_test::Catalogue catalogue;
  std::filesystem::path copy;
  std::unique_ptr<ExtensionDouble> per_browser;
  Client measured;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void PlanetPage_ProcessScope(benchmark::State& state) {
  TheBench();
  const auto& extension = ExtensionDouble::Instance();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = extension.GetPage(kPlanetPage).size();
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

void PlanetPage_BrowserScope10000Sessions(benchmark::State& state) {
  const ExtensionDouble& extension = *TheBench().per_browser;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = extension.GetPage(kPlanetPage).size();
  if (bytes < 100) state.SkipWithError("the browser's page came without the planet: not logged in");
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

// The table alone: the keyed digest, the lookup and the copy of the setting.
void SessionTableSettingOf10000(benchmark::State& state) {
  using namespace operationen;
  LoginSettings settings;
  settings.scope = LoginScope::Browser;
  SessionTable sessions;
  std::string id;
  for (int i = 0; i < kSessions; ++i) {
    std::string made = sessions.Create(
        "Provider=MSDAORA.1;Data Source=qorn; User ID=archivar; Password=Pruef-0123456789; ",
        "konto-" + std::to_string(i),
        settings);  // an account each: one account keeps only its bound
    if (i == kSessions / 2) id = made;
  }
  for (auto _ : state) benchmark::DoNotOptimize(sessions.SettingOf(id, settings));
}

// Compare medians of repetitions (--benchmark_repetitions=5, as bench/report
// runs it), best with --benchmark_enable_random_interleaving=true on a busy machine.
BENCHMARK(PlanetPage_ProcessScope);
BENCHMARK(PlanetPage_BrowserScope10000Sessions);
BENCHMARK(SessionTableSettingOf10000);

}  // namespace

BENCHMARK_MAIN();
