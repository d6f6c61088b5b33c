// Two hosts on one catalogue, as behind a balancer: many browsers add persons
// and planets through both at once. No add is refused because the other
// process took its number, every add that said it saved left exactly one row,
// and the numbers are distinct and follow one another, on every backend.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "added_records.h"
#include "archive_host.h"
#include "catalogue.h"
#include "pgtest.h"
#include "site_map.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;

// Enough browsers that both hosts' workers all wait for a number at once,
// few enough for two cores: a few seconds per backend there.
constexpr int browsers = 16;
constexpr int adds_per_browser = 24;
constexpr int host_count = 2;
// Workers per host: several adds of one process in flight at once as well.
constexpr const char* workers_per_host = "4";
// Failures reported in full; the rest are only counted.
constexpr std::size_t failures_shown = 10;

const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";

// What the browsers' adds came to.
struct Tally {
  std::mutex lock;  // guards everything below
  std::set<std::string> saved_persons, saved_planets;
  std::vector<std::string> failures;
  long adds = 0, refused = 0;

  void Note(bool person, const std::string& name, const Answer& answer) {
    std::lock_guard guard(lock);
    ++adds;
    if (answer.status == 200 && answer.whole && answer.body.find(kSaved) != std::string::npos) {
      (person ? saved_persons : saved_planets).insert(name);
      return;
    }
    ++refused;
    if (failures.size() < failures_shown)
      failures.push_back(name + ": status " + std::to_string(answer.status) + ", " +
                         answer.body.substr(0, 400));
  }
};

class TwoHostsOneCatalogue : public testing::TestWithParam<Backend> {
 protected:
  // What the hosts are started with. When a host stops, its extension's
  // client frees the ODBC environment and the driver manager unloads the
  // drivers; what the drivers kept of their configuration is then reported
  // by the leak checker from a module no longer loaded, which no suppression
  // can name. So hosts on an ODBC catalogue run without the leak check; the
  // client's own ODBC code is checked for leaks by the in-process tests.
  static std::map<std::string, std::string> HostEnvironment() {
#if defined(QORN_ADDRESS_SANITIZED_PRODUCT)
    const Backend backend = GetParam();
    if (backend == Backend::Odbc || backend == Backend::OdbcSqlite) {
      const char* options = std::getenv("ASAN_OPTIONS");
      return {{"ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":detect_leaks=0"}};
    }
#endif
    return {};
  }
  std::unique_ptr<Catalogue> db_;
};

TEST_P(TwoHostsOneCatalogue, AddsThroughBothHostsNeverCollide) {
  db_ = std::make_unique<Catalogue>(GetParam(), qorn_test::Content::Demo);
  std::array<std::unique_ptr<ArchiveHost>, host_count> hosts;
  for (auto& host : hosts) {
    host = std::make_unique<ArchiveHost>(std::vector<std::string>{"--workers", workers_per_host},
                                         HostEnvironment());
    ASSERT_EQ(KindOf(Post(host->port(), LoginBody(*db_)).body, ""), PageKind::ToStartPage);
  }

  Tally tally;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int b = 0; b < browsers; ++b)
    threads.emplace_back([&, b] {
      while (!go.load()) std::this_thread::yield();
      for (int n = 0; n < adds_per_browser; ++n) {
        // Each browser alternates hosts and kinds, so both hosts add both kinds at once.
        const unsigned short port = hosts[static_cast<std::size_t>((b + n) % host_count)]->port();
        const std::string tag = std::to_string(b) + "-" + std::to_string(n);
        const bool person = (b + n / host_count) % 2 == 0;
        if (person) {
          const std::string name = "Zweihost-" + tag;
          tally.Note(true, name,
                     Call(port, "POST", "PersonHinzufuegenSpeichern",
                          qorn_test::PersonFields("", name, "")));
        } else {
          const std::string name = "Zweiwelt-" + tag;
          tally.Note(false, name,
                     Call(port, "POST", "PlanetHinzufuegenSpeichern",
                          qorn_test::PlanetFields("", name, "")));
        }
      }
    });
  go = true;
  for (auto& thread : threads) thread.join();

  std::cout << "[ numbers ] " << tally.adds << " adds through " << host_count << " hosts, "
            << tally.refused << " refused (" << tally.saved_persons.size() << " persons, "
            << tally.saved_planets.size() << " planets saved)\n";
  EXPECT_EQ(tally.adds, static_cast<long>(browsers) * adds_per_browser);
  EXPECT_EQ(tally.refused, 0);
  for (const auto& failure : tally.failures) ADD_FAILURE() << failure;

  // Every add that said it saved is there once, and no other.
  EXPECT_EQ(PersonNames(*db_, "Zweihost-"),
            std::vector<std::string>(tally.saved_persons.begin(), tally.saved_persons.end()));
  EXPECT_EQ(PlanetNames(*db_, "Zweiwelt-"),
            std::vector<std::string>(tally.saved_planets.begin(), tally.saved_planets.end()));

  // Distinct numbers, one after another, never the sentinel's.
  EXPECT_EQ(PersonNumbers(*db_, "Zweihost-"),
            ConsecutiveNumbers(largest_demo_person, tally.saved_persons.size()));
  EXPECT_EQ(PlanetNumbers(*db_, "Zweiwelt-"),
            ConsecutiveNumbers(largest_demo_planet, tally.saved_planets.size()));

  for (auto& host : hosts) host.reset();
  db_.reset();
}

// Long enough for an add sent meanwhile to reach its read of the largest
// number; a slower one reads after the commit and must come to the same number.
constexpr auto outside_add_holds = std::chrono::milliseconds(300);

// Another program adding a planet the way the hosts do: under the database's
// new-number lock (PostgreSQL's advisory lock (1903129198, 1), SQLite's write
// lock) it stores planet 13 and holds the lock until Commit.
class OutsideAdd {
 public:
  explicit OutsideAdd(const Catalogue& db) : backend_(db.backend()) {
    const std::string location = db.Location();
    if (backend_ == Backend::Sqlite) {
      const std::string path = location.substr(std::string_view("sqlite:").size());
      sqlite3* raw = nullptr;
      const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
      sqlite_.reset(raw);
      if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
      Run("BEGIN IMMEDIATE");
    } else {
      const char* keywords[] = {"dbname", "user", "password", nullptr};
      const char* values[] = {location.c_str(), db.User().c_str(), db.Password().c_str(), nullptr};
      pg_.reset(PQconnectdbParams(keywords, values, 1));
      if (PQstatus(pg_.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(pg_.get()));
      Run("BEGIN");
      Run("SELECT pg_advisory_xact_lock(1903129198, 1)");
    }
    Run("INSERT INTO planeten (planet_id, bezeichnung) VALUES (13, 'Aussenwelt')");
  }
  void Commit() { Run("COMMIT"); }

 private:
  struct SqliteClose {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
  };

  void Run(const std::string& sql) {
    if (backend_ == Backend::Sqlite) {
      if (sqlite3_exec(sqlite_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(sqlite_.get()));
      return;
    }
    pgtest::Result result(PQexec(pg_.get(), sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error(sql + ": " + PQerrorMessage(pg_.get()));
  }

  Backend backend_;
  std::unique_ptr<sqlite3, SqliteClose> sqlite_;
  pgtest::Connection pg_;
};

class AddBesideAnotherProgram : public testing::TestWithParam<Backend> {};

// An add that comes while another program holds the lock waits for its
// commit and takes the number after the one it stored.
TEST_P(AddBesideAnotherProgram, WaitsForItsLockAndTakesTheNextNumber) {
  Catalogue db(GetParam(), qorn_test::Content::Demo);
  ArchiveHost host;
  ASSERT_EQ(KindOf(Post(host.port(), LoginBody(db)).body, ""), PageKind::ToStartPage);

  OutsideAdd outside(db);
  auto add = std::async(std::launch::async, [&] {
    return Call(host.port(), "POST", "PlanetHinzufuegenSpeichern",
                qorn_test::PlanetFields("", "Zweiwelt-Warten", ""));
  });
  std::this_thread::sleep_for(outside_add_holds);
  outside.Commit();

  const Answer answer = add.get();
  EXPECT_NE(answer.body.find(kSaved), std::string::npos) << answer.body;
  EXPECT_EQ(PlanetNumbers(db, "Aussenwelt"), std::vector<long long>{13});
  EXPECT_EQ(PlanetNumbers(db, "Zweiwelt-Warten"), std::vector<long long>{14});
}

INSTANTIATE_TEST_SUITE_P(Backends, AddBesideAnotherProgram,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         qorn_test::BackendParamName{});

INSTANTIATE_TEST_SUITE_P(Backends, TwoHostsOneCatalogue, testing::ValuesIn(qorn_test::kAllBackends),
                         qorn_test::BackendParamName{});

}  // namespace
}  // namespace load_test
