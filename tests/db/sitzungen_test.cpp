// Logins per browser, served by Sites in browser scope with one Client per
// browser: the session cookie of the login answer, who is served, what a
// wrong password and a logout change, that each browser saves into its own
// catalogue, and the bounds a Site of other settings keeps. And the load of
// the built library with a wrong setting, handed over as the host hands its
// settings or, without a hand-over, in its environment: it refuses to start,
// naming the setting.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "catalogue_pages.h"

namespace qorn_test::pages {
namespace {

const std::regex kLoginCookie(
    "qorn_sitzung=[A-Za-z0-9_-]{43}; Path=/qornarchiv/; HttpOnly; SameSite=Strict");

std::string LoginBody(const Catalogue& db, const std::string& password) {
  return "Kommando=Anmelden&Servername=" + UrlEncode(db.DataSource()) +
         "&Nutzer=" + UrlEncode(db.User()) + "&Passwort=" + UrlEncode(password);
}
using qorn_test::LoginBody;

// Two catalogues per backend: "A" (the fixture's) and "B", each with a planet 1 of its own name.
class BrowserScope : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    auto& other = others_[GetParam()];
    if (!other) other = std::make_unique<Catalogue>(GetParam());
    other->Reset();
    Db().Run("insert into planeten values (1, 'Aldebaran', 'M', 'A', NULL, 2)");
    other->Run("insert into planeten values (1, 'Beteigeuze', 'M', 'B', NULL, 0)");
  }
  static void TearDownTestSuite() {
    others_.clear();
    CataloguePages::TearDownTestSuite();
  }
  Catalogue& Other() { return *others_[GetParam()]; }

  // The fixture's site in browser scope, or from ServeWith on the one of the test.
  const ExtensionDouble& Site() const override {
    return own_site_ ? *own_site_ : CataloguePages::Site();
  }
  // The rest of the test is served by a Site of its own in browser scope, changed by `change`.
  template <typename Change>
  void ServeWith(Change change) {
    qornisapi::Settings settings = ScopeSettings(operationen::LoginScope::Browser);
    change(settings.login);
    own_site_ = std::make_unique<SiteDouble>(std::move(settings));
  }

  Exchange LogIn(Client& browser, const Catalogue& db, const std::string& password) const {
    return Site().CallAs(browser, "POST", "", LoginBody(db, password));
  }
  Exchange LogIn(Client& browser, const Catalogue& db) const {
    return LogIn(browser, db, db.Password());
  }
  // The planet search page by number, as this browser sees it.
  std::string Planet(Client& browser) const {
    return Site().CallAs(browser, "GET", "Kommando=PlanetSuchenAuswaehlen&Nummer=1", "").Page();
  }
  bool Served(Client& browser) const {
    return Planet(browser) != Page("Planet suchen", kLoggedOut);
  }
  std::string Shows(Client& browser) const {
    const std::string page = Planet(browser);
    if (page.find("Aldebaran") != std::string::npos) return "A";
    if (page.find("Beteigeuze") != std::string::npos) return "B";
    return page == Page("Planet suchen", kLoggedOut) ? "logged out" : page;
  }

 private:
  static inline std::map<Backend, std::unique_ptr<Catalogue>> others_;
  std::unique_ptr<SiteDouble> own_site_;
};

TEST_P(BrowserScope, TheLoginAnswerCarriesTheSessionCookieAndOnlyThatBrowserIsServed) {
  Client a, b;
  const Exchange login = LogIn(a, Db());
  EXPECT_EQ(login.Page(), kToStartPage);
  EXPECT_TRUE(std::regex_match(login.SetCookie(), kLoginCookie)) << login.SetCookie();
  EXPECT_EQ(login.Bytes().find("Secure"), std::string::npos) << "not over TLS";
  EXPECT_EQ(Shows(a), "A");
  EXPECT_EQ(Shows(b), "logged out") << "a browser that never logged in";
  EXPECT_EQ(Planet(b), Page("Planet suchen", kLoggedOut))
      << "exactly head, the logged-out line and foot";
}

TEST_P(BrowserScope, OverTlsTheCookieIsSecure) {
  Client a;
  a.https = true;
  const Exchange login = LogIn(a, Db());
  EXPECT_EQ(login.Page(), kToStartPage);
  const std::string cookie = login.SetCookie();
  ASSERT_GT(cookie.size(), 8u);
  EXPECT_TRUE(std::regex_match(cookie.substr(0, cookie.size() - 8), kLoginCookie)) << cookie;
  EXPECT_EQ(cookie.substr(cookie.size() - 8), "; Secure");
}

TEST_P(BrowserScope, AFormOpenedUnderOneCatalogueIsSavedIntoThatCatalogue) {
  Client a, b;
  ASSERT_EQ(LogIn(a, Db()).Page(), kToStartPage);
  const std::string form =
      Site().CallAs(a, "GET", "Kommando=PlanetAendernAuswaehlen&Nummer=1", "").Page();
  ASSERT_NE(form.find("Aldebaran"), std::string::npos);
  ASSERT_EQ(LogIn(b, Other()).Page(), kToStartPage);
  EXPECT_EQ(Shows(b), "B");
  EXPECT_EQ(Site()
                .CallAs(a, "POST", "",
                        "Kommando=PlanetAendernSpeichern&NummerFeld=1&BezeichnungFeld=Gespeichert"
                        "&KlasseFeld=M&QuadrantFeld=A&KlimaFeld=&MondeFeld=2")
                .Page(),
            Page("Planet &auml;ndern", kSaved));
  EXPECT_EQ(Db().Scalar("select bezeichnung from planeten where planet_id = 1"), "Gespeichert");
  EXPECT_EQ(Other().Scalar("select bezeichnung from planeten where planet_id = 1"), "Beteigeuze");
  EXPECT_EQ(Other().Scalar("select quadrant from planeten where planet_id = 1"), "B");
}

TEST_P(BrowserScope, AWrongPasswordChangesNobodysSession) {
  Client a, b;
  ASSERT_EQ(LogIn(a, Db()).Page(), kToStartPage);
  ASSERT_EQ(LogIn(b, Other()).Page(), kToStartPage);
  const Exchange wrong = LogIn(b, Other(), Other().Password() + "x");
  EXPECT_EQ(wrong.Page(), kToLoginPage);
  EXPECT_EQ(wrong.SetCookie(), "") << "a failed login sets no cookie";
  EXPECT_EQ(Shows(a), "A");
  EXPECT_EQ(Shows(b), "B") << "the browser's earlier login stays";
  Client c;
  EXPECT_EQ(LogIn(c, Db(), "").Page(), kToLoginPage);
  EXPECT_EQ(Shows(c), "logged out");
}

TEST_P(BrowserScope, ALogoutEndsThatBrowsersSessionOnly) {
  Client a, b;
  ASSERT_EQ(LogIn(a, Db()).Page(), kToStartPage);
  ASSERT_EQ(LogIn(b, Other()).Page(), kToStartPage);
  const Client before_logout = a;
  const Exchange logout = Site().CallAs(a, "GET", "Kommando=Abmelden", "");
  EXPECT_EQ(logout.Page(), kToLoginPage);
  EXPECT_EQ(logout.SetCookie(),
            "qorn_sitzung=; Path=/qornarchiv/; HttpOnly; SameSite=Strict; Max-Age=0");
  EXPECT_EQ(a.cookie, "");
  EXPECT_EQ(Shows(a), "logged out");
  EXPECT_EQ(Shows(b), "B");
  Client replayed = before_logout;
  EXPECT_EQ(Shows(replayed), "logged out") << "the ended identifier is not served again";
}

TEST_P(BrowserScope, EveryLoginIssuesANewIdentifierAndEndsTheBrowsersEarlierOne) {
  Client a;
  a.cookie = "qorn_sitzung=" + std::string(43, 'F');  // planted before the login
  ASSERT_EQ(LogIn(a, Db()).Page(), kToStartPage);
  const Client first = a;
  EXPECT_NE(first.cookie, "qorn_sitzung=" + std::string(43, 'F'));
  ASSERT_EQ(LogIn(a, Other()).Page(), kToStartPage);
  EXPECT_NE(a.cookie, first.cookie);
  EXPECT_EQ(Shows(a), "B");
  Client earlier = first;
  EXPECT_EQ(Shows(earlier), "logged out");
}

TEST_P(BrowserScope, CookiesThatNameNoLiveSessionAreLoggedOut) {
  Client a;
  ASSERT_EQ(LogIn(a, Db()).Page(), kToStartPage);
  const std::string id = a.cookie.substr(std::string("qorn_sitzung=").size());
  const std::string cases[] = {"qorn_sitzung=",
                               "qorn_sitzung=" + id.substr(1),
                               "qorn_sitzung=" + id + "x",
                               "qorn_sitzungX=" + id,
                               "Qorn_Sitzung=" + id,
                               "andere=" + id,
                               "qorn_sitzung=" + std::string(43, 'A')};
  for (const std::string& cookie : cases) {
    Client other;
    other.cookie = cookie;
    EXPECT_EQ(Shows(other), "logged out") << cookie;
  }
  Client among_others;
  among_others.cookie = "a=1; qorn_sitzung=" + id + "; b=2";
  EXPECT_EQ(Shows(among_others), "A");
}

// A browser sends the cookie of the narrowest path first, so a qorn_sitzung
// planted for a narrower path (by a related host, or over plain HTTP) comes
// before the one the login set. Whatever it names, the real one is served.
TEST_P(BrowserScope, ACookiePlantedBeforeTheRealOneDoesNotHideIt) {
  Client a;
  ASSERT_EQ(LogIn(a, Db()).Page(), kToStartPage);
  Client ended;
  ASSERT_EQ(LogIn(ended, Other()).Page(), kToStartPage);
  const std::string ended_cookie = ended.cookie;
  Site().CallAs(ended, "GET", "Kommando=Abmelden", "");
  for (const std::string& planted :
       {"qorn_sitzung=" + std::string(43, 'F'), std::string("qorn_sitzung=kaputt"),
        std::string("qorn_sitzung="), ended_cookie}) {
    Client browser;
    browser.cookie = planted + "; andere=1; " + a.cookie;
    EXPECT_EQ(Shows(browser), "A") << planted;
  }
}

// A live session planted beside the browser's own (the planter's, from a
// login of the planter's): which of the two is the browser's cannot be told,
// so neither serves; a login ends every session the browser's cookies name,
// so the planted one cannot outlive it, and so does a logout.
TEST_P(BrowserScope, ALivePlantedSessionNeverServesBesideTheBrowsersOwn) {
  Client planter;
  ASSERT_EQ(LogIn(planter, Other()).Page(), kToStartPage);
  Client victim;
  victim.cookie = planter.cookie;
  ASSERT_EQ(LogIn(victim, Db()).Page(), kToStartPage);  // planted before the login
  const std::string own = victim.cookie;
  victim.cookie = planter.cookie + "; " + own;  // the planted one stays at its narrower path
  EXPECT_EQ(Shows(victim), "A");
  EXPECT_EQ(Shows(planter), "logged out") << "the login ended it";

  ASSERT_EQ(LogIn(planter, Other()).Page(), kToStartPage);  // planted after the login
  victim.cookie = planter.cookie + "; " + own;
  EXPECT_EQ(Shows(victim), "logged out");
  victim.cookie = own + "; " + own;
  EXPECT_EQ(Shows(victim), "A") << "one session named twice is one";
  victim.cookie = planter.cookie + "; " + own;
  ASSERT_EQ(LogIn(victim, Db()).Page(), kToStartPage);
  victim.cookie = planter.cookie + "; " + victim.cookie;
  EXPECT_EQ(Shows(victim), "A");

  ASSERT_EQ(LogIn(planter, Other()).Page(), kToStartPage);
  Client alone = victim;
  alone.cookie = victim.cookie.substr(victim.cookie.rfind("qorn_sitzung="));
  victim.cookie = planter.cookie + "; " + alone.cookie;
  EXPECT_EQ(Site().CallAs(victim, "GET", "Kommando=Abmelden", "").Page(), kToLoginPage);
  EXPECT_EQ(Shows(alone), "logged out");
  EXPECT_EQ(Shows(planter), "logged out") << "a logout ends every session the browser names";
}

// With two sessions per account: one account logging in again and again, in
// any spelling of its data source, ends its own oldest session and nobody
// else's.
TEST_P(BrowserScope, AnAccountAtItsBoundLosesItsOwnOldestSession) {
  ServeWith([](operationen::LoginSettings& login) { login.sessions_per_account = 2; });
  Client other, first, second, third;
  ASSERT_EQ(LogIn(other, Other()).Page(), kToStartPage);
  const auto log_in_as = [&](Client& browser, const std::string& spelling) {
    return Site()
        .CallAs(browser, "POST", "", LoginBody(spelling, Db().User(), Db().Password()))
        .Page();
  };
  ASSERT_EQ(log_in_as(first, Db().DataSource()), kToStartPage);
  ASSERT_EQ(log_in_as(second, "  " + Db().DataSource()), kToStartPage);
  std::string shouted = Db().DataSource();
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(log_in_as(third, shouted + " "), kToStartPage);
  EXPECT_EQ(Shows(first), "logged out") << "the account's oldest session ended";
  EXPECT_EQ(Shows(second), "A");
  EXPECT_EQ(Shows(third), "A");
  EXPECT_EQ(Shows(other), "B") << "another account's session stays";
}

// With an idle time of one second.
TEST_P(BrowserScope, ExpiredSessionsAreLoggedOut) {
  ServeWith(
      [](operationen::LoginSettings& login) { login.session_idle = std::chrono::seconds(1); });
  Client a;
  ASSERT_EQ(LogIn(a, Db()).Page(), kToStartPage);
  EXPECT_EQ(Shows(a), "A");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(Shows(a), "logged out");
}

INSTANTIATE_TEST_SUITE_P(
    BothBackends, BrowserScope,
    testing::Values(PageParam{Backend::Sqlite, operationen::LoginScope::Browser},
                    PageParam{Backend::Postgres, operationen::LoginScope::Browser}),
    PageParamName{});

// The load of the built library with SETTINGS handed over (none: no hand-over
// at all) stops, and the error stream holds LINE and nothing else.
void ExpectTheLoadStopsWith(const std::vector<std::string>* settings, const std::string& line) {
  testing::internal::CaptureStderr();
  if (settings == nullptr) EXPECT_THROW(ExtensionDouble loaded(QORNISAPI_PATH), std::runtime_error);
  else EXPECT_THROW(ExtensionDouble loaded(QORNISAPI_PATH, *settings), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
}

TEST(LoadSettings, AWrongValueHandedOverStopsTheLoadNamingIt) {
  const struct {
    const char* setting;
    const char* line;
  } cases[] = {
      {"QORN_LOGIN_SCOPE=jeder", "qornisapi: QORN_LOGIN_SCOPE must be process or browser\n"},
      {"QORN_PG_CONNECTION_LIFETIME_SECONDS=0",
       "qornisapi: QORN_PG_CONNECTION_LIFETIME_SECONDS must be a whole number of at least 1\n"},
      {"QORN_POOL_LIMIT=0", "qornisapi: QORN_POOL_LIMIT must be a whole number of at least 1\n"},
      {"QORN_SESSIONS_PER_ACCOUNT=viele",
       "qornisapi: QORN_SESSIONS_PER_ACCOUNT must be a whole number of at least 1\n"},
      {"kein Gleichheitszeichen",
       "qornisapi: a setting handed over by the host is not NAME=VALUE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::vector<std::string> settings{c.setting};
    ExpectTheLoadStopsWith(&settings, c.line);
  }
}

// The environment is the second source: the only one without a hand-over (a
// server that knows none), and asked for what the host does not hand over or
// hands over empty.
TEST(LoadSettings, AHandedSettingWinsOverTheEnvironmentWhichCountsWithoutOne) {
  ASSERT_EQ(::setenv("QORN_POOL_LIMIT", "0", 1), 0);
  const std::string refused = "qornisapi: QORN_POOL_LIMIT must be a whole number of at least 1\n";
  ExpectTheLoadStopsWith(nullptr, refused);
  const std::vector<std::string> other{"QORN_SESSION_LIMIT=5"};
  ExpectTheLoadStopsWith(&other, refused);
  const std::vector<std::string> empty{"QORN_POOL_LIMIT="};
  ExpectTheLoadStopsWith(&empty, refused);
  EXPECT_NO_THROW(ExtensionDouble loaded(QORNISAPI_PATH, {"QORN_POOL_LIMIT=8"}));
  ::unsetenv("QORN_POOL_LIMIT");
}

}  // namespace
}  // namespace qorn_test::pages
