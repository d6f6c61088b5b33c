// The session table and the failed-login record, called directly with the
// times they are asked at: identifiers, idle and absolute expiry, the bound
// on the table, and the throttle's window. Each test makes its own table and
// record, as a Site does.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "operationen/anmeldung/fehlversuche.h"
#include "operationen/anmeldung/sitzungen.h"

namespace operationen {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// The throttle values are fixed at three failures in 60 seconds, while the session values vary by
// test. A field left out here, such as sessions_per_account, keeps the default of LoginSettings,
// so a test that depends on the bound per account sets it itself.
LoginSettings Settings(seconds idle, seconds lifetime, std::size_t limit) {
  LoginSettings settings;
  settings.scope = LoginScope::Browser;
  settings.session_idle = idle;
  settings.session_lifetime = lifetime;
  settings.session_limit = limit;
  settings.failure_limit = 3;
  settings.failure_window = seconds(60);
  return settings;
}

class SessionTableTest : public testing::Test {
 protected:
  SessionTable& Sessions() { return sessions_; }
  SessionTable sessions_;
  const Clock::time_point t0 = Clock::now();
  const LoginSettings settings = Settings(seconds(100), seconds(1000), 5);
};

TEST_F(SessionTableTest, EveryIdentifierIsNewAnd43UrlSafeCharacters) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id =
        Sessions().Create("setting", "konto", Settings(seconds(100), seconds(1000), 2000), t0);
    ASSERT_EQ(id.size(), 43u);
    EXPECT_EQ(
        id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    EXPECT_TRUE(seen.insert(id).second) << "an identifier came twice";
  }
}

TEST_F(SessionTableTest, KnowsOnlyTheIdentifiersItMade) {
  const std::string id =
      Sessions().Create("Provider=MSDAORA.1;Data Source=a; ", "konto", settings, t0);
  EXPECT_EQ(Sessions().SettingOf(id, settings, t0), "Provider=MSDAORA.1;Data Source=a; ");
  std::string other = id;
  // Index 42 is the last of the 43 characters. Choosing between 'A' and 'B' gives a real change
  // even when the identifier already ends in 'A'.
  other[42] = other[42] == 'A' ? 'B' : 'A';
  // An empty identifier, a wrong last character, one character too few, one too many, and right
  // lengths made of padding, of valid letters or with a foreign last character: each must give
  // nullopt, not a near match.
  const std::string cases[] = {"",
                               other,
                               id.substr(0, 42),
                               id + "A",
                               std::string(43, '='),
                               std::string(43, 'A'),
                               id.substr(0, 42) + ";"};
  for (const std::string& c : cases)
    EXPECT_EQ(Sessions().SettingOf(c, settings, t0), std::nullopt) << c;
}

TEST_F(SessionTableTest, EndsAfterTheIdleTimeAndEachPageRenewsIt) {
  const std::string id = Sessions().Create("s", "konto", settings, t0);
  EXPECT_TRUE(Sessions().SettingOf(id, settings, t0 + seconds(99)));
  EXPECT_TRUE(Sessions().SettingOf(id, settings, t0 + seconds(198)));  // renewed at 99
  // The last use was at t0 + 198, so exactly 100 s have passed: reaching the limit already counts
  // as expired. This lookup must also remove the entry, which the size check below relies on.
  EXPECT_FALSE(Sessions().SettingOf(id, settings, t0 + seconds(298)));
  EXPECT_EQ(Sessions().Size(), 0u) << "an expired session stays in the table";
  EXPECT_FALSE(Sessions().SettingOf(id, settings, t0 + seconds(299)));
}

TEST_F(SessionTableTest, EndsAfterItsLifetimeHoweverBusy) {
  const std::string id = Sessions().Create("s", "konto", settings, t0);
  // Lookups at 50, 100, ... 950 s keep the idle gap at half its limit. At 1000 s the last use is
  // 50 s ago, so only the lifetime can end the session, and it does so on the exact second.
  for (int s = 50; s < 1000; s += 50)
    ASSERT_TRUE(Sessions().SettingOf(id, settings, t0 + seconds(s)));
  EXPECT_FALSE(Sessions().SettingOf(id, settings, t0 + seconds(1000)));
}

TEST_F(SessionTableTest, WhenFullTheOldestGoesFirst) {
  std::vector<std::string> ids;
  // Sessions 0 to 4 fill the table; creating 5 pushes out 0, and 6 pushes out 1. All belong to one
  // account, so the default bound per account must allow at least five for the size check to hold.
  for (int i = 0; i < 7; ++i)
    ids.push_back(Sessions().Create(std::to_string(i), "konto", settings, t0 + seconds(i)));
  EXPECT_EQ(Sessions().Size(), 5u);
  EXPECT_FALSE(Sessions().SettingOf(ids[0], settings, t0 + seconds(7)));
  EXPECT_FALSE(Sessions().SettingOf(ids[1], settings, t0 + seconds(7)));
  for (std::size_t i = 2; i < 7; ++i)
    EXPECT_EQ(Sessions().SettingOf(ids[i], settings, t0 + seconds(7)), std::to_string(i));
}

// One account logging in over and over makes room among its own sessions,
// however full the table is: the other accounts' sessions stay.
TEST_F(SessionTableTest, AnAccountAtItsBoundLosesItsOwnOldestSessionNeverAnothers) {
  LoginSettings bounded = settings;  // five sessions in all
  bounded.sessions_per_account = 3;
  const std::string b = Sessions().Create("b", "konto-b", bounded, t0);
  const std::string c = Sessions().Create("c", "konto-c", bounded, t0);
  const std::vector<std::string> settings_of_a = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  std::vector<std::string> a;
  // a0 to a2 bring the account to its bound of three and the table to five. From a3 on, each login
  // replaces the account's own oldest: a3 replaces a0, and so on until a7 replaces a4, leaving a5,
  // a6 and a7.
  for (int i = 0; i < 8; ++i)
    a.push_back(Sessions().Create(settings_of_a[static_cast<std::size_t>(i)], "konto-a", bounded,
                                  t0 + seconds(i)));
  EXPECT_EQ(Sessions().Size(), 5u);
  EXPECT_EQ(Sessions().SettingOf(b, bounded, t0 + seconds(8)), "b");
  EXPECT_EQ(Sessions().SettingOf(c, bounded, t0 + seconds(8)), "c");
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_FALSE(Sessions().SettingOf(a[i], bounded, t0 + seconds(8))) << i;
  for (std::size_t i = 5; i < 8; ++i)
    EXPECT_EQ(Sessions().SettingOf(a[i], bounded, t0 + seconds(8)), settings_of_a[i]);

  // A session that ended, expired or was pushed out no longer counts against its account.
  Sessions().End(a[5]);
  // With a5 ended the account holds a6 and a7, so a8 is its third session and the table's fifth.
  // Nothing has to go, which the lookup of a6 shows.
  const std::string again = Sessions().Create("a8", "konto-a", bounded, t0 + seconds(9));
  EXPECT_EQ(Sessions().SettingOf(a[6], bounded, t0 + seconds(9)), "a6")
      << "the account had room again";
  EXPECT_EQ(Sessions().SettingOf(again, bounded, t0 + seconds(9)), "a8");
  // konto-d has no session to give up, so the table's bound decides. b and c share the creation
  // time t0; b, created first, is expected to go although it was looked up at t0 + 8.
  const std::string d = Sessions().Create("d", "konto-d", bounded, t0 + seconds(10));
  EXPECT_FALSE(Sessions().SettingOf(b, bounded, t0 + seconds(10)))
      << "a full table still loses its oldest";
  EXPECT_EQ(Sessions().SettingOf(d, bounded, t0 + seconds(10)), "d");
}

// Each session that ends other than by a logout is one line naming whose it
// was and why: the account's bound, the full table, its idle time or its
// lifetime, whichever ran out first. A logout's End says whose it was.
TEST_F(SessionTableTest, ASessionThatEndsIsLoggedWithItsOwnerAndWhy) {
  LoginSettings bounded = Settings(seconds(100), seconds(150), 3);
  bounded.sessions_per_account = 2;
  const auto owner = [](std::string user) { return LoginOwner{std::move(user), "qorn"}; };
  testing::internal::CaptureStderr();
  const std::string a1 = Sessions().Create("a1", "konto-a", bounded, t0, owner("a"));
  Sessions().Create("a2", "konto-a", bounded, t0, owner("a"));
  Sessions().Create("a3", "konto-a", bounded, t0 + seconds(1),
                    owner("a"));  // a1 goes: the account's bound
  const std::string b = Sessions().Create("b", "konto-b", bounded, t0 + seconds(2), owner("b"));
  Sessions().Create("c", "konto-c", bounded, t0 + seconds(3),
                    owner("c"));                                      // a2 goes: the table is full
  EXPECT_FALSE(Sessions().SettingOf(b, bounded, t0 + seconds(102)));  // idle since t0 + 2
  // a3 has been idle since t0 + 1 and is past its limit here, yet the expected log has its line
  // only after d's: this login is expected to leave it in the table.
  const std::string d = Sessions().Create("d", "konto-d", bounded, t0 + seconds(102), owner("d"));
  EXPECT_EQ(Sessions().SettingOf(d, bounded, t0 + seconds(200)), "d");  // kept busy ...
  // d was created at t0 + 102, so its lifetime of 150 s ends at t0 + 252. Its last use was 52 s
  // ago, under the idle limit, so the reason logged must be the lifetime.
  EXPECT_FALSE(Sessions().SettingOf(d, bounded, t0 + seconds(252)));    // ... past its lifetime
  // The user name holds quotes and a line break to check that End hands it back unchanged. This
  // login also sweeps a3 and c, both long idle.
  const std::string e =
      Sessions().Create("e", "konto-e", bounded, t0 + seconds(300), owner("\"e\"\n"));
  const std::string captured = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      captured,
      "qornisapi: session ended by the account's bound of sessions: user \"a\", data source \"qorn\"\n"
      "qornisapi: session ended by the full session table: user \"a\", data source \"qorn\"\n"
      "qornisapi: session ended by idle time: user \"b\", data source \"qorn\"\n"
      "qornisapi: session ended by lifetime: user \"d\", data source \"qorn\"\n"
      "qornisapi: session ended by idle time: user \"a\", data source \"qorn\"\n"  // a3, swept at
                                                                                   // e's login
      "qornisapi: session ended by idle time: user \"c\", data source \"qorn\"\n");
  const std::optional<LoginOwner> ended = Sessions().End(e);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->user, "\"e\"\n");
  EXPECT_FALSE(Sessions().End(e)) << "ended already";
  EXPECT_FALSE(Sessions().End(a1));
}

TEST_F(SessionTableTest, EndRemovesThatSessionOnly) {
  const std::string a = Sessions().Create("a", "konto", settings, t0);
  const std::string b = Sessions().Create("b", "konto", settings, t0);
  Sessions().End(a);
  Sessions().End("not an identifier");
  EXPECT_FALSE(Sessions().SettingOf(a, settings, t0));
  EXPECT_EQ(Sessions().SettingOf(b, settings, t0), "b");
}

TEST(FailedLoginsTest, BlocksAnAddressPastItsLimitUntilTheWindowEnds) {
  FailedLogins failures;
  const LoginSettings settings = Settings(seconds(1), seconds(1), 1);  // three failures in 60 s
  const Clock::time_point t0 = Clock::now();
  const std::string address = "198.51.100.4";
  for (int i = 0; i < 3; ++i) {
    // The check comes before the count, so it sees zero, one and two failures: the limit of three
    // blocks after the third failure, not before.
    EXPECT_FALSE(failures.IsBlocked(address, settings, t0 + seconds(i))) << i;
    failures.CountFailure(address, settings, t0 + seconds(i));
  }
  EXPECT_TRUE(failures.IsBlocked(address, settings, t0 + seconds(3)));
  EXPECT_TRUE(failures.IsBlocked(address, settings, t0 + seconds(59)));
  EXPECT_FALSE(failures.IsBlocked("198.51.100.5", settings, t0 + seconds(3))) << "another address";
  // The failures fell at 0, 1 and 2 s. Being free again at 60 s shows that the window runs from
  // the first failure, not from the last, which would block until 62 s.
  EXPECT_FALSE(failures.IsBlocked(address, settings, t0 + seconds(60))) << "the window ended";
  // Had the old count been kept, this would be the fourth failure and the address would be
  // blocked.
  failures.CountFailure(address, settings, t0 + seconds(61));
  EXPECT_FALSE(failures.IsBlocked(address, settings, t0 + seconds(61)))
      << "a new window, one failure";
}

TEST(FailedLoginsTest, ASuccessClearsAndAnUnknownAddressIsNeverCounted) {
  FailedLogins failures;
  const LoginSettings settings = Settings(seconds(1), seconds(1), 1);
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 3; ++i) {
    failures.CountFailure("2001:db8::1", settings, t0);
    failures.CountFailure("", settings, t0);
  }
  EXPECT_TRUE(failures.IsBlocked("2001:db8::1", settings, t0));
  EXPECT_FALSE(failures.IsBlocked("", settings, t0));
  failures.Forget("2001:db8::1");
  EXPECT_FALSE(failures.IsBlocked("2001:db8::1", settings, t0));
}

// Clients on the machine itself are never counted; addresses that merely look
// alike are.
TEST(FailedLoginsTest, NeverCountsALoopbackAddress) {
  FailedLogins failures;
  const LoginSettings settings = Settings(seconds(1), seconds(1), 1);
  const Clock::time_point t0 = Clock::now();
  for (const char* address : {"127.0.0.1", "127.0.0.2", "::1", "::ffff:127.0.0.1"}) {
    // Four failures are one more than the limit, so an address that is counted would be blocked by
    // now.
    for (int i = 0; i < 4; ++i) failures.CountFailure(address, settings, t0);
    EXPECT_FALSE(failures.IsBlocked(address, settings, t0)) << address;
  }
  for (const char* address : {"10.127.0.1", "::10", "2001:db8::127.0.0.1"}) {
    for (int i = 0; i < 4; ++i) failures.CountFailure(address, settings, t0);
    EXPECT_TRUE(failures.IsBlocked(address, settings, t0)) << address;
  }
}

}  // namespace
}  // namespace operationen
