// Who may log in and what a login may do, in either login scope: a changed or
// removed account ends at its next page, a read-only account saves nothing,
// and a client address that fails too often is refused for a while. Served
// by Sites of three failures per two seconds, whose database clients trust a
// pooled connection to a server for one second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "catalogue_pages.h"
#include "weitere_anmeldung.h"

namespace qorn_test::pages {
namespace {

using qorn_db::Access;

// A user name of its own per test process: roles are shared by the whole cluster.
std::string UniqueUser(std::string_view base) {
  static int next = 0;
  return std::string(base) + "_" + std::to_string(getpid()) + "_" + std::to_string(++next);
}

std::string LoginBody(const Catalogue& db, const std::string& user, const std::string& password) {
  return "Kommando=Anmelden&Servername=" + UrlEncode(db.DataSource()) +
         "&Nutzer=" + UrlEncode(user) + "&Passwort=" + UrlEncode(password);
}

std::string PlanetSave(const std::string& command, const std::string& nummer,
                       const std::string& name) {
  return "Kommando=" + command + "&NummerFeld=" + nummer + "&BezeichnungFeld=" + UrlEncode(name) +
         "&KlasseFeld=M&QuadrantFeld=A&KlimaFeld=&MondeFeld=1";
}

class AccessPages : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    Db().Run("insert into planeten values (1, 'Terrana', 'M', 'A', NULL, 2)");
  }
  void TearDown() override { LogOut(); }

  // A site per login scope with three failures per two seconds.
  const ExtensionDouble& Site() const override {
    const auto throttled = [](operationen::LoginScope scope) {
      qornisapi::Settings settings = ScopeSettings(scope);
      settings.login.failure_limit = 3;
      settings.login.failure_window = std::chrono::seconds(2);
      settings.database.connection_lifetime = std::chrono::seconds(1);
      return settings;
    };
    static const SiteDouble process(throttled(operationen::LoginScope::Process));
    static const SiteDouble browser(throttled(operationen::LoginScope::Browser));
    return GetParam().scope == operationen::LoginScope::Browser ? browser : process;
  }

  std::string LogInAs(const std::string& user, const std::string& password) {
    return Post(LoginBody(Db(), user, password));
  }
  // Neither logged out nor refused by the database.
  bool Served() {
    const std::string page = Get("Kommando=PlanetSuchenAuswaehlen&Nummer=1");
    return page != Page("Planet suchen") && page != Page("Planet suchen", kLoggedOut);
  }
  std::string Saved() { return Page("Planet &auml;ndern", kSaved); }
  std::string NotSaved() { return Page("Planet &auml;ndern", kNotSaved); }
  long long Planets() { return Db().Count("select count(*) from planeten"); }
};

// SQLite: account changes show at once, and konten is the catalogue's own.
using Revocation = AccessPages;
using SqliteReadOnly = AccessPages;
using Throttle = AccessPages;  // the same on every backend
// PostgreSQL, directly or behind an ODBC data source: the server checks the
// login, at each new connection.
using ServerRevocation = AccessPages;
using ReadOnly = AccessPages;

TEST_P(Revocation, AChangedPasswordEndsTheOldLoginAtTheNextPage) {
  FurtherLogin login(Db(), UniqueUser("zweite"), Access::ReadWrite);
  ASSERT_EQ(LogInAs(login.User(), login.Password()), kToStartPage);
  ASSERT_TRUE(Served());
  ASSERT_TRUE(Served()) << "served from the pool";
  qorn_db::ChangePassword(*login.OpenFile(), login.User(), "neu-4711", qorn_db::HashCost::Minimal);
  EXPECT_EQ(Get("Kommando=PlanetSuchenAuswaehlen&Nummer=1"), Page("Planet suchen"));
  EXPECT_EQ(LogInAs(login.User(), login.Password()), kToLoginPage);
  EXPECT_FALSE(Served());
  EXPECT_EQ(LogInAs(login.User(), "neu-4711"), kToStartPage);
  EXPECT_TRUE(Served());
}

TEST_P(Revocation, ARemovedAccountEndsAtTheNextPageAndANewOneLogsInAtOnce) {
  const std::string user = UniqueUser("dritte");
  {
    FurtherLogin login(Db(), user, Access::ReadWrite);
    ASSERT_EQ(LogInAs(login.User(), login.Password()), kToStartPage);
    ASSERT_TRUE(Served());
    qorn_db::RemoveAccount(*login.OpenFile(), login.User());
    EXPECT_EQ(Get("Kommando=PlanetSuchenAuswaehlen&Nummer=1"), Page("Planet suchen"));
    EXPECT_EQ(LogInAs(login.User(), login.Password()), kToLoginPage);
  }
  // A login that failed a moment ago is tried afresh once the account exists.
  FurtherLogin again(Db(), user, Access::ReadWrite);
  EXPECT_EQ(LogInAs(again.User(), again.Password()), kToStartPage);
  EXPECT_TRUE(Served());
}

TEST_P(ServerRevocation, ARoleStopsServingWithinTheConnectionLifetime) {
  FurtherLogin login(Db(), UniqueUser("rolle"), Access::ReadWrite);
  ASSERT_EQ(LogInAs(login.User(), login.Password()), kToStartPage);
  ASSERT_TRUE(Served());
  Db().Run("ALTER ROLE " + login.Role() + " PASSWORD 'neu-4711'");
  EXPECT_EQ(LogInAs(login.User(), login.Password()), kToLoginPage)
      << "the login itself asks the server";
  ASSERT_EQ(LogInAs(login.User(), "neu-4711"), kToStartPage);
  ASSERT_TRUE(Served());
  Db().Run("ALTER ROLE " + login.Role() + " NOLOGIN");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the lifetime is one second here
  EXPECT_EQ(Get("Kommando=PlanetSuchenAuswaehlen&Nummer=1"), Page("Planet suchen"));
}

TEST_P(ReadOnly, SavesAnswerNotSavedAndStoreNothing) {
  FurtherLogin login(Db(), UniqueUser("leser"), Access::ReadOnly);
  ASSERT_EQ(LogInAs(login.User(), login.Password()), kToStartPage);
  EXPECT_TRUE(Served()) << "a read-only login reads";
  EXPECT_EQ(Post(PlanetSave("PlanetAendernSpeichern", "1", "Umbenannt")), NotSaved());
  EXPECT_EQ(Post(PlanetSave("PlanetHinzufuegenSpeichern", "", "Neu")),
            Page("Planet hinzuf&uuml;gen", kNotSaved));
  EXPECT_EQ(Db().Scalar("select bezeichnung from planeten where planet_id = 1"), "Terrana");
  EXPECT_EQ(Planets(), 2) << "the sentinel and Terrana, nothing added";
}

TEST_P(SqliteReadOnly, SwitchingAnAccountTakesEffectAtItsNextSave) {
  FurtherLogin login(Db(), UniqueUser("wechsel"), Access::ReadWrite);
  ASSERT_EQ(LogInAs(login.User(), login.Password()), kToStartPage);
  EXPECT_EQ(Post(PlanetSave("PlanetAendernSpeichern", "1", "Erst")), Saved());
  qorn_db::SetAccess(*login.OpenFile(), login.User(), Access::ReadOnly);
  EXPECT_EQ(Post(PlanetSave("PlanetAendernSpeichern", "1", "Dann")), NotSaved());
  EXPECT_TRUE(Served());
  qorn_db::SetAccess(*login.OpenFile(), login.User(), Access::ReadWrite);
  EXPECT_EQ(Post(PlanetSave("PlanetAendernSpeichern", "1", "Zuletzt")), Saved());
  EXPECT_EQ(Db().Scalar("select bezeichnung from planeten where planet_id = 1"), "Zuletzt");
}

TEST_P(Throttle, RefusesAnAddressPastItsLimitAndReleasesItAfterTheWindow) {
  const auto& db = Db();
  Client guesser{"", "203.0.113.9", false};
  Client neighbour{"", "203.0.113.10", false};
  const auto& site = Site();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(
        site.CallAs(guesser, "POST", "", LoginBody(db, db.User(), "falsch" + std::to_string(i)))
            .Page(),
        kToLoginPage);
  // The right password now changes nothing: the address is refused untried.
  EXPECT_EQ(site.CallAs(guesser, "POST", "", LoginBody(db, db.User(), db.Password())).Page(),
            kToLoginPage);
  EXPECT_EQ(site.CallAs(guesser, "GET", "Kommando=PlanetSuchenAuswaehlen&Nummer=1", "").Page(),
            Page("Planet suchen", LoggedOut()));
  EXPECT_EQ(site.CallAs(neighbour, "POST", "", LoginBody(db, db.User(), db.Password())).Page(),
            kToStartPage)
      << "another address is not refused";
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the window is two seconds here
  EXPECT_EQ(site.CallAs(guesser, "POST", "", LoginBody(db, db.User(), db.Password())).Page(),
            kToStartPage);
  EXPECT_NE(site.CallAs(guesser, "GET", "Kommando=PlanetSuchenAuswaehlen&Nummer=1", "").Page(),
            Page("Planet suchen"));
}

TEST_P(SqliteReadOnly, AKontenTableWithoutTheReadOnlyColumnLogsInAndWrites) {
  Catalogue legacy(Backend::Sqlite);
  legacy.Run("alter table konten drop column nur_lesen");
  legacy.Run("insert into planeten values (1, 'Terrana', 'M', 'A', NULL, 2)");
  const auto& site = Site();
  Client browser;
  ASSERT_EQ(
      site.CallAs(browser, "POST", "", LoginBody(legacy, legacy.User(), legacy.Password())).Page(),
      kToStartPage);
  EXPECT_EQ(
      site.CallAs(browser, "POST", "", PlanetSave("PlanetAendernSpeichern", "1", "Alt")).Page(),
      Saved());
  EXPECT_EQ(legacy.Scalar("select bezeichnung from planeten where planet_id = 1"), "Alt");
}  // TearDown logs out, so the next test logs in to its own catalogue again

INSTANTIATE_TEST_SUITE_P(OnSqlite, Revocation, testing::ValuesIn(InBothScopes({Backend::Sqlite})),
                         PageParamName{});
INSTANTIATE_TEST_SUITE_P(OnSqlite, SqliteReadOnly,
                         testing::ValuesIn(InBothScopes({Backend::Sqlite})), PageParamName{});
INSTANTIATE_TEST_SUITE_P(OnSqlite, Throttle, testing::ValuesIn(InBothScopes({Backend::Sqlite})),
                         PageParamName{});
INSTANTIATE_TEST_SUITE_P(OnServers, ServerRevocation,
                         testing::ValuesIn(InBothScopes({Backend::Postgres, Backend::Odbc})),
                         PageParamName{});
INSTANTIATE_TEST_SUITE_P(BothBackends, ReadOnly,
                         testing::ValuesIn(InBothScopes({Backend::Sqlite, Backend::Postgres})),
                         PageParamName{});

}  // namespace
}  // namespace qorn_test::pages
