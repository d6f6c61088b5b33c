// What finding a browser's login costs a page. Through HttpExtensionProc of
// two instances of the built library on one SQLite catalogue: one in process
// scope, logged in for the whole process; one in browser scope (a copy of the
// library file, loaded with QORN_LOGIN_SCOPE=browser) holding 10,000 sessions,
// asked with the cookie of one of them. The page is the planet by number, a
// page of one short query, so the lookup's share shows. Beside them the
// session table alone (SettingOf at 10,000 sessions, called directly), and
// the same lookup in a session store several hosts share, on a SQLite file
// and on a PostgreSQL database of a cluster of the benchmark's own (loopback
// socket), at 1,000 sessions: what a page pays for the store is the store's
// lookup less the table's; beside it the bare round trip to that database. A page writes a
// session's last use only once a step, so the lookups measured are reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "adodb/admin.h"
#include "catalogue.h"
#include "extension_double.h"
#include "operationen/anmeldung/sitzungen.h"
#include "operationen/anmeldung/sitzungsablage.h"
#include "pgtest.h"

namespace {

using qorn_test::Client;
using qorn_test::ExtensionDouble;

constexpr int kSessions = 10000;  // the table size the speed target names
constexpr const char* kPlanetPage = "Kommando=PlanetSuchenAuswaehlen&Nummer=1";
// Bytes of the page with the planet; the page that says nobody is logged in is shorter.
constexpr std::size_t kPlanetPageBytes = 700;

struct Bench {
  Bench() : catalogue(qorn_test::Backend::Sqlite) {
    catalogue.Run("insert into planeten values (1, 'Aldebaran', 'M', 'A', 'warm', 2)");
    login = "Kommando=Anmelden&Servername=" + qorn_test::UrlEncode(catalogue.DataSource()) +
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
  std::string login;  // the login page's post for the catalogue's account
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
  if (bytes < kPlanetPageBytes)
    state.SkipWithError("the browser's page came without the planet: not logged in");
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

constexpr int kStoredSessions = 1000;  // each a login's commit to the store: a few seconds
constexpr const char* kStoredSetting =
    "Provider=MSDAORA.1;Data Source=qorn; User ID=archivar; Password=Pruef-0123456789; ";

// The table alone holding COUNT sessions, an account each (one account keeps
// only its bound): the keyed digest, the lookup and the copy of the setting.
void TableSettingOf(benchmark::State& state, int count) {
  using namespace operationen;
  LoginSettings settings;
  settings.scope = LoginScope::Browser;
  SessionTable sessions;
  std::string id;
  for (int i = 0; i < count; ++i) {
    std::string made =
        sessions.Create(kStoredSetting, "konto-" + std::to_string(i), settings, LoginOwner{});
    if (i == count / 2) id = made;
  }
  for (auto _ : state) benchmark::DoNotOptimize(sessions.SettingOf(id, settings));
}

void SessionTableSettingOf10000(benchmark::State& state) { TableSettingOf(state, kSessions); }

// A store in a folder of its own, with KEY_FILE's key and the sessions made.
struct StoreBench {
  explicit StoreBench(bool on_postgres) {
    std::string pattern = "/tmp/sitzungen-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder = pattern;
    settings.key.fill(42);
    settings.key_file = folder + "/schluessel";
    limits.scope = operationen::LoginScope::Browser;
    if (on_postgres) {
      std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                   std::filesystem::perm_options::add);
      cluster = std::make_unique<pgtest::OwnCluster>(folder + "/pg");
      cluster->cluster().CreateLoginRole("ablage", "Ablage-Bench-7");
      cluster->cluster().CreateDatabase("sitzungen", "ablage");
      settings.location = cluster->cluster().Location("sitzungen");
      settings.user = "ablage";
      settings.password = "Ablage-Bench-7";
    } else {
      settings.location = "sqlite:" + folder + "/sitzungen.db";
    }
    store = std::make_unique<operationen::SessionStore>(settings, client);
    for (int i = 0; i < kStoredSessions; ++i) {
      std::string made = store->Create(kStoredSetting, "konto-" + std::to_string(i), limits,
                                       operationen::LoginOwner{});
      if (i == kStoredSessions / 2) id = made;
    }
  }
  ~StoreBench() {
    store.reset();
    cluster.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string folder;
  std::unique_ptr<pgtest::OwnCluster> cluster;
  adodb::Client client{1};
  operationen::SessionStoreSettings settings;
  operationen::LoginSettings limits;
  std::unique_ptr<operationen::SessionStore> store;
  std::string id;
};

// Made once per kind, for all runs of its benchmark; the cluster stops at exit.
StoreBench& TheStoreBench(bool on_postgres) {
  if (on_postgres) {
    static StoreBench postgres(true);
    return postgres;
  }
  static StoreBench sqlite(false);
  return sqlite;
}

void StoreSettingOf(benchmark::State& state, bool on_postgres) {
  StoreBench& bench = TheStoreBench(on_postgres);
  for (auto _ : state) {
    std::optional<std::string> setting = bench.store->SettingOf(bench.id, bench.limits);
    if (!setting) state.SkipWithError("the stored session was not found");
    benchmark::DoNotOptimize(setting);
  }
}

// The table alone at the store's size, for the difference.
void SessionTableSettingOf1000(benchmark::State& state) { TableSettingOf(state, kStoredSessions); }

// A file only its owner reads, as the operator gives the key and the login.
void WritePrivate(const std::string& path, const void* bytes, std::size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace);
}

// The planet page in browser scope with the sessions in the store of
// STORE: a copy of the library of its own, loaded with the store's settings
// and logged in once through the page, beside the store's other sessions.
struct StorePage {
  explicit StorePage(const StoreBench& store) {
    const Bench& bench = TheBench();
    const std::string key_file = store.folder + "/schluessel";
    WritePrivate(key_file, store.settings.key.data(), store.settings.key.size());
    copy = store.folder + "/qornisapi-store.so";
    std::filesystem::copy_file(QORNISAPI_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    setenv("QORN_LOGIN_SCOPE", "browser", 1);
    setenv("QORN_SESSION_STORE", store.settings.location.c_str(), 1);
    setenv("QORN_SESSION_KEY_FILE", key_file.c_str(), 1);
    if (!store.settings.user.empty()) {
      const std::string login_file = store.folder + "/ablage-login";
      const std::string login = store.settings.user + "\n" + store.settings.password + "\n";
      WritePrivate(login_file, login.data(), login.size());
      setenv("QORN_SESSION_STORE_LOGIN_FILE", login_file.c_str(), 1);
    }
    extension = std::make_unique<ExtensionDouble>(copy);
    for (const char* name : {"QORN_LOGIN_SCOPE", "QORN_SESSION_STORE", "QORN_SESSION_KEY_FILE",
                             "QORN_SESSION_STORE_LOGIN_FILE"})
      unsetenv(name);
    Client client;
    extension->CallAs(client, "POST", "", bench.login);
    extension->SetDefaultClient(client);
  }
  ~StorePage() { extension.reset(); }

  std::string copy;
  std::unique_ptr<ExtensionDouble> extension;
};

void StorePlanetPage(benchmark::State& state, bool on_postgres) {
  static StorePage sqlite(TheStoreBench(false));
  static StorePage postgres(TheStoreBench(true));
  const ExtensionDouble& extension = *(on_postgres ? postgres : sqlite).extension;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = extension.GetPage(kPlanetPage).size();
  if (bytes < kPlanetPageBytes)
    state.SkipWithError("the browser's page came without the planet: not logged in");
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

void PlanetPage_BrowserScopeSqliteStore(benchmark::State& state) { StorePlanetPage(state, false); }
void PlanetPage_BrowserScopePostgresStore(benchmark::State& state) { StorePlanetPage(state, true); }

void SessionStoreSettingOf1000_Sqlite(benchmark::State& state) { StoreSettingOf(state, false); }
void SessionStoreSettingOf1000_Postgres(benchmark::State& state) { StoreSettingOf(state, true); }

// The floor under the PostgreSQL store's lookup: one statement that reads no
// table, on a connection of its own to the store's database with the store's
// login, through the same client. What the lookup costs beyond it is the
// store's own work (digest, index, box).
void PostgresRoundTrip_SelectOne(benchmark::State& state) {
  StoreBench& bench = TheStoreBench(true);
  adodb::admin::Session session(
      bench.client, adodb::admin::ResolveLocation(bench.settings.location, bench.folder),
      bench.settings.user, bench.settings.password);
  for (auto _ : state) benchmark::DoNotOptimize(session.Query("SELECT 1"));
}

// Compare medians of repetitions (--benchmark_repetitions=5, as bench/report
// runs it), best with --benchmark_enable_random_interleaving=true on a busy machine.
BENCHMARK(PlanetPage_ProcessScope);
BENCHMARK(PlanetPage_BrowserScope10000Sessions);
BENCHMARK(SessionTableSettingOf10000);
BENCHMARK(SessionTableSettingOf1000);
BENCHMARK(SessionStoreSettingOf1000_Sqlite);
BENCHMARK(SessionStoreSettingOf1000_Postgres);
BENCHMARK(PostgresRoundTrip_SelectOne);
BENCHMARK(PlanetPage_BrowserScopeSqliteStore);
BENCHMARK(PlanetPage_BrowserScopePostgresStore);

}  // namespace

BENCHMARK_MAIN();
