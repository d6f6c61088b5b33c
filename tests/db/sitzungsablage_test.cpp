// The session store several hosts share (operationen/anmeldung/sitzungsablage),
// on a real SQLite file and a real PostgreSQL database: its limits and the
// lines of the sessions that end, as the session table of the process keeps
// them, counted over the store; two stores on one location (two hosts) see
// each other's logins and logouts; a box moved to another row opens for none;
// a store whose server stops serves pages as logged out until it is back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "adodb/adodb.h"
#include "operationen/anmeldung/ablageeinstellungen.h"
#include "operationen/anmeldung/ablageverbindung.h"
#include "operationen/anmeldung/sitzungsablage.h"
#include "pgtest.h"

namespace operationen {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = SessionStore::Clock;

enum class Where { Sqlite, Postgres };

// The store's name where a failing case shows its parameter.
void PrintTo(Where where, std::ostream* out) {
  *out << (where == Where::Sqlite ? "a SQLite store" : "a PostgreSQL store");
}

const Clock::time_point t0 = Clock::time_point(std::chrono::hours(24 * 365 * 56));

LoginSettings Limits(seconds idle, seconds lifetime, std::size_t limit, std::size_t per_account) {
  LoginSettings limits;
  limits.scope = LoginScope::Browser;
  limits.session_idle = idle;
  limits.session_lifetime = lifetime;
  limits.session_limit = limit;
  limits.sessions_per_account = per_account;
  return limits;
}

LoginOwner Owner(std::string user) { return {std::move(user), "qorn"}; }

// One store location per suite and backend, emptied before each test; the
// settings as ReadSessionStoreSettings gives them, with a key of its own.
class StoreTest : public testing::TestWithParam<Where> {
 protected:
  static void TearDownTestSuite() {
    if (cluster_) {
      cluster_->DropDatabase(Database());
      cluster_->DropRole(Database());
      cluster_.reset();
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  void SetUp() override {
    settings_.key.fill(7);
    settings_.key_file = "/etc/qorn/sitzungsschluessel";
    if (GetParam() == Where::Sqlite) {
      if (folder_.empty()) {
        folder_ =
            std::filesystem::temp_directory_path() / ("sitzungsablage-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
      }
      settings_.location = "sqlite:" + (folder_ / "sitzungen.db").string();
    } else {
      if (!cluster_) {
        cluster_ = std::make_unique<pgtest::Cluster>(pgtest::Cluster::FromEnvironment());
        cluster_->CreateLoginRole(Database(), kPassword);
        cluster_->CreateDatabase(Database(), Database());
      }
      settings_.location = cluster_->Location(Database());
      settings_.user = Database();
      settings_.password = kPassword;
    }
    store_ = std::make_unique<SessionStore>(settings_, client_);
    Run("DELETE FROM qorn_sitzungen");
  }

  // A statement on the store, as another program would run it.
  void Run(std::string_view statement) {
    StoreConnections connections(settings_, client_);
    StoreConnections::Lease lease(connections);
    lease->Change(statement, {});
    lease.Done();
  }

  SessionStore& Store() { return *store_; }

  // The database and its owner, of this test process alone: ctest runs each
  // test in a process of its own, several at once.
  static std::string Database() { return "qorn_sitzungsablage_" + std::to_string(getpid()); }
  static constexpr const char* kPassword = "Ablage-Pruef-7";
  static std::unique_ptr<pgtest::Cluster> cluster_;
  static std::filesystem::path folder_;
  adodb::Client client_{1};
  SessionStoreSettings settings_;
  std::unique_ptr<SessionStore> store_;
};
std::unique_ptr<pgtest::Cluster> StoreTest::cluster_;
std::filesystem::path StoreTest::folder_;

TEST_P(StoreTest, KnowsOnlyTheIdentifiersItMadeAndEndsThemAtLogout) {
  const LoginSettings limits = Limits(seconds(100), seconds(1000), 10, 10);
  const std::string id =
      Store().Create("Provider=MSDAORA.1;Data Source=a; ", "konto", limits, t0, Owner("u"));
  EXPECT_TRUE(IsWellFormedSessionId(id));
  EXPECT_EQ(Store().SettingOf(id, limits, t0), "Provider=MSDAORA.1;Data Source=a; ");
  std::string other = id;
  other[0] = other[0] == 'A' ? 'B' : 'A';
  for (const std::string& unknown : {other, std::string("kurz"), std::string(43, '%')})
    EXPECT_EQ(Store().SettingOf(unknown, limits, t0), std::nullopt) << unknown;
  const std::optional<LoginOwner> ended = Store().End(id);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->user, "u");
  EXPECT_EQ(Store().SettingOf(id, limits, t0), std::nullopt);
  EXPECT_EQ(Store().End(id), std::nullopt);
}

// The idle time counts from the stored last use, which a page writes only
// when it is a step old (an eighth of 100 s here): a page within the step
// after the last write renews nothing, so the session may end that much early.
TEST_P(StoreTest, EndsAfterTheIdleTimeCountedFromTheLastUseWrittenAStepApart) {
  const LoginSettings limits = Limits(seconds(100), seconds(1000), 10, 10);
  ASSERT_EQ(LastUseStep(limits), milliseconds(12'500));
  const std::string id = Store().Create("s", "konto", limits, t0, {});
  EXPECT_TRUE(Store().SettingOf(id, limits, t0 + seconds(99)));   // written: 99 s old
  EXPECT_TRUE(Store().SettingOf(id, limits, t0 + seconds(105)));  // not written: 6 s old
  EXPECT_TRUE(Store().SettingOf(id, limits, t0 + seconds(198)));
  EXPECT_FALSE(Store().SettingOf(id, limits, t0 + seconds(298)));  // idle since 198
  EXPECT_EQ(Store().End(id), std::nullopt) << "removed when found expired";

  const std::string early = Store().Create("s", "konto", limits, t0, {});
  EXPECT_TRUE(Store().SettingOf(early, limits, t0 + seconds(5)));  // within the step: not written
  EXPECT_FALSE(Store().SettingOf(early, limits, t0 + seconds(101)));
}

TEST_P(StoreTest, EndsAfterItsLifetimeHoweverBusy) {
  const LoginSettings limits = Limits(seconds(100), seconds(1000), 10, 10);
  const std::string id = Store().Create("s", "konto", limits, t0, {});
  for (int s = 50; s < 1000; s += 50)
    ASSERT_TRUE(Store().SettingOf(id, limits, t0 + seconds(s))) << s;
  EXPECT_FALSE(Store().SettingOf(id, limits, t0 + seconds(1000)));
}

// The same events as the session table's, each one line naming whose session
// it was and why; the store sweeps every expired session at a login, so a3
// (idle since t0 + 1) is swept at d's login rather than at e's.
TEST_P(StoreTest, ASessionThatEndsIsLoggedWithItsOwnerAndWhy) {
  LoginSettings limits = Limits(seconds(100), seconds(150), 3, 2);
  testing::internal::CaptureStderr();
  const std::string a1 = Store().Create("a1", "konto-a", limits, t0, Owner("a"));
  Store().Create("a2", "konto-a", limits, t0 + milliseconds(500), Owner("a"));
  Store().Create("a3", "konto-a", limits, t0 + seconds(1), Owner("a"));  // a1: the account's bound
  const std::string b = Store().Create("b", "konto-b", limits, t0 + seconds(2), Owner("b"));
  Store().Create("c", "konto-c", limits, t0 + seconds(3), Owner("c"));  // a2: the store is full
  EXPECT_FALSE(Store().SettingOf(b, limits, t0 + seconds(102)));        // idle since t0 + 2
  const std::string d = Store().Create("d", "konto-d", limits, t0 + seconds(102), Owner("d"));
  EXPECT_EQ(Store().SettingOf(d, limits, t0 + seconds(200)), "d");  // kept busy ...
  EXPECT_FALSE(Store().SettingOf(d, limits, t0 + seconds(252)));    // ... past its lifetime
  const std::string e = Store().Create("e", "konto-e", limits, t0 + seconds(300), Owner("\"e\"\n"));
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "qornisapi: session ended by the account's bound of sessions: user \"a\", data source \"qorn\"\n"
      "qornisapi: session ended by the full session table: user \"a\", data source \"qorn\"\n"
      "qornisapi: session ended by idle time: user \"b\", data source \"qorn\"\n"
      "qornisapi: session ended by idle time: user \"a\", data source \"qorn\"\n"
      "qornisapi: session ended by lifetime: user \"d\", data source \"qorn\"\n"
      "qornisapi: session ended by idle time: user \"c\", data source \"qorn\"\n");
  const std::optional<LoginOwner> ended = Store().End(e);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->user, "\"e\"\n");
  EXPECT_FALSE(Store().End(a1));
}

TEST_P(StoreTest, AnAccountAtItsBoundLosesItsOwnOldestNeverAnothers) {
  const LoginSettings limits = Limits(seconds(100), seconds(1000), 100, 3);
  const std::string b = Store().Create("b", "konto-b", limits, t0, {});
  std::vector<std::string> a;
  for (int i = 0; i < 5; ++i)
    a.push_back(
        Store().Create("a" + std::to_string(i), "konto-a", limits, t0 + seconds(i + 1), {}));
  EXPECT_EQ(Store().SettingOf(b, limits, t0 + seconds(8)), "b");
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_FALSE(Store().SettingOf(a[i], limits, t0 + seconds(8)));
  for (std::size_t i = 2; i < 5; ++i)
    EXPECT_EQ(Store().SettingOf(a[i], limits, t0 + seconds(8)), "a" + std::to_string(i));
  EXPECT_EQ(Store().HeldSettings(limits, t0 + seconds(8)).size(), 4U);
}

// Two hosts on one store: each is a SessionStore of its own with the same settings.
TEST_P(StoreTest, TwoStoresOnOneLocationShareTheLoginsAndTheLogouts) {
  const LoginSettings limits = Limits(seconds(100), seconds(1000), 10, 10);
  adodb::Client other_client{1};
  SessionStore other(settings_, other_client);
  const std::string id = Store().Create("s", "konto", limits, t0, Owner("u"));
  EXPECT_EQ(other.SettingOf(id, limits, t0 + seconds(50)), "s");
  EXPECT_TRUE(Store().SettingOf(id, limits, t0 + seconds(120)))
      << "the other store's page renewed it";
  ASSERT_TRUE(other.End(id));
  EXPECT_EQ(Store().SettingOf(id, limits, t0 + seconds(121)), std::nullopt);
}

// Whoever can write the store still cannot make one row serve with another's
// login: each box holds the digest of its own row.
TEST_P(StoreTest, ABoxMovedToAnotherRowOpensForNone) {
  const LoginSettings limits = Limits(seconds(100), seconds(1000), 10, 10);
  const std::string mine = Store().Create("meins", "konto-a", limits, t0, {});
  const std::string theirs = Store().Create("ihres", "konto-b", limits, t0, {});
  Run("UPDATE qorn_sitzungen SET geheimnis = (SELECT MIN(geheimnis) FROM qorn_sitzungen)");
  const int served = (Store().SettingOf(mine, limits, t0) ? 1 : 0) +
                     (Store().SettingOf(theirs, limits, t0) ? 1 : 0);
  EXPECT_EQ(served, 1) << "only the row the box was sealed for opens it";
}

// Pages of many workers at once, while logins write: every page finds its
// session, none waits past the store's patience, and every login stays.
TEST_P(StoreTest, PagesAndLoginsOfManyWorkersAtOnceAllFindTheirSessions) {
  constexpr int kReaders = 8, kPagesEach = 150, kWriters = 2, kLoginsEach = 15;
  const LoginSettings limits = Limits(seconds(3600), seconds(7200), 1000, 1000);
  std::vector<std::string> ids, stored;
  for (int i = 0; i < kReaders; ++i) {
    stored.push_back(std::string("s").append(std::to_string(i)));
    ids.push_back(Store().Create(stored.back(), "konto", limits, Owner("u")));
  }
  std::atomic<int> missed{0}, made{0};
  std::vector<std::thread> workers;
  for (int r = 0; r < kReaders; ++r)
    workers.emplace_back([&, r] {
      for (int n = 0; n < kPagesEach; ++n)
        if (Store().SettingOf(ids[static_cast<std::size_t>(r)], limits) !=
            stored[static_cast<std::size_t>(r)])
          ++missed;
    });
  for (int w = 0; w < kWriters; ++w)
    workers.emplace_back([&] {
      for (int n = 0; n < kLoginsEach; ++n)
        if (IsWellFormedSessionId(Store().Create("neu", "konto-neu", limits, Owner("n")))) ++made;
    });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(missed.load(), 0);
  EXPECT_EQ(made.load(), kWriters * kLoginsEach);
  EXPECT_EQ(Store().HeldSettings(limits).size(), static_cast<std::size_t>(kReaders) + 1);
}

// A server of the test's own, stopped in the middle: its pages are served as
// logged out, the journal says once that the store fails and once that it
// answers again, and the session is there again once the server is.
TEST(StoreOutage, PagesWhileTheStoreIsDownAreLoggedOutAndTheChangesAreOneLineEach) {
  std::string folder = "/tmp/sitzungsablage-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  {
    pgtest::OwnCluster server(folder + "/pg");
    server.cluster().CreateLoginRole("ablage", "Ablage-Pruef-8");
    server.cluster().CreateDatabase("sitzungen", "ablage");
    SessionStoreSettings settings;
    settings.key.fill(3);
    settings.location = server.cluster().Location("sitzungen");
    settings.user = "ablage";
    settings.password = "Ablage-Pruef-8";
    const LoginSettings limits = Limits(seconds(100), seconds(1000), 10, 10);
    adodb::Client client{1};
    SessionStore store(settings, client);
    const std::string id = store.Create("s", "konto", limits, Owner("u"));
    ASSERT_EQ(store.SettingOf(id, limits), "s");

    testing::internal::CaptureStderr();
    server.Pause();
    EXPECT_EQ(store.SettingOf(id, limits), std::nullopt);
    EXPECT_EQ(store.SettingOf(id, limits), std::nullopt);
    server.Resume();
    const auto deadline = std::chrono::steady_clock::now() + seconds(30);
    std::optional<std::string> again;
    while (!(again = store.SettingOf(id, limits)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(100));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(again, "s");
    const auto count = [&](const std::string& needle) {
      std::size_t n = 0;
      for (std::size_t at = lines.find(needle); at != std::string::npos;
           at = lines.find(needle, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count("qornisapi: session store fails: "), 1U) << lines;
    EXPECT_EQ(count("qornisapi: session store answers again\n"), 1U) << lines;
    EXPECT_EQ(lines.find("Ablage-Pruef-8"), std::string::npos) << lines;
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(Where::Sqlite, Where::Postgres),
                         [](const testing::TestParamInfo<Where>& param) {
                           return param.param == Where::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace operationen
