// Login and logout: the process-wide setting, the two redirect pages, and
// what every database page shows while nobody, or a wrong login, is stored.
#include <gtest/gtest.h>

#include <cctype>

#include "catalogue_pages.h"

namespace qorn_test::pages {
namespace {

class Login : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    Db().Run("insert into planeten values (1, 'Terrana', 'M', 'A', NULL, 2)");
  }
  void TearDown() override { LogOut(); }  // the next test logs in afresh

  std::string LoginAs(const std::string& server, const std::string& user,
                      const std::string& password, bool get = false) {
    const std::string parameters = LoginBody(server, user, password);
    return get ? Get(parameters) : Post(parameters);
  }
  bool DatabasePagesServed() {
    return Get("Kommando=PlanetSuchenAuswaehlen&Nummer=1") != Page("Planet suchen");
  }
};

// The longest data source, user or password a login takes (README).
constexpr std::size_t kLoginFieldLimit = 1024;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST_P(Login, SendsTheBrowserToTheStartPageOrBackToTheLoginPage) {
  const auto& db = Db();
  const std::string padded_to_the_limit =
      db.DataSource() + std::string(kLoginFieldLimit - db.DataSource().size(), ' ');
  const struct {
    std::string server, user, password;
    bool opens;
  } cases[] = {
      {db.DataSource(), db.User(), db.Password(), true},
      {db.DataSource(), db.User(), db.Password() + "x", false},
      {db.DataSource(), db.User() + "x", db.Password(), false},
      {db.DataSource(), db.User(), "", false},
      {"unbekannt", db.User(), db.Password(), false},
      {"", "", "", false},
      // A server name holding ";" is quoted and cannot add or change a keyword.
      {db.DataSource() + ";Password=" + db.Password(), db.User(), "", false},
      {"/etc/passwd", db.User(), db.Password(), false},
      // The names file's entry in any spelling, up to the longest field a login takes.
      {"  " + Upper(db.DataSource()) + " ", db.User(), db.Password(), true},
      {padded_to_the_limit, db.User(), db.Password(), true},
      // One byte more in any field: refused untried, as a wrong login.
      {padded_to_the_limit + " ", db.User(), db.Password(), false},
      {db.DataSource(), db.User() + std::string(kLoginFieldLimit + 1 - db.User().size(), ' '),
       db.Password(), false},
      {db.DataSource(), db.User(),
       db.Password() + std::string(kLoginFieldLimit + 1 - db.Password().size(), 'x'), false},
      {db.DataSource() + std::string(1 << 19, ' '), db.User(), db.Password(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoginAs(c.server, c.user, c.password), c.opens ? kToStartPage : kToLoginPage)
        << c.server.substr(0, 80) << " / " << c.user.substr(0, 80);
    EXPECT_EQ(DatabasePagesServed(), c.opens)
        << c.server.substr(0, 80) << " / " << c.user.substr(0, 80);
  }
}

TEST_P(Login, WorksByGetAsByPostAndNeverShowsThePassword) {
  const auto& db = Db();
  EXPECT_EQ(LoginAs(db.DataSource(), db.User(), db.Password(), /*get=*/true), kToStartPage);
  EXPECT_TRUE(DatabasePagesServed());
  EXPECT_EQ(Post("Kommando=PlanetSuchen&Suchparameter=").find(db.Password()), std::string::npos);
}

TEST_P(Login, LogoutEmptiesTheSettingForEveryBrowser) {
  const auto& db = Db();
  ASSERT_EQ(LoginAs(db.DataSource(), db.User(), db.Password()), kToStartPage);
  EXPECT_EQ(Get("Kommando=Abmelden"), kToLoginPage);
  EXPECT_FALSE(DatabasePagesServed());
  EXPECT_EQ(Post("Kommando=PlanetSuchen&Suchparameter="), Page("Planet suchen"));
  // Abmelden is a GET command only.
  ASSERT_EQ(LoginAs(db.DataSource(), db.User(), db.Password()), kToStartPage);
  EXPECT_EQ(Post("Kommando=Abmelden"), "");
  EXPECT_TRUE(DatabasePagesServed());
}

// The process-wide login's answers are the fixed header and the redirect
// page, byte for byte, whatever cookie, address or TLS the browser comes with.
TEST_P(Login, AnswersWithTheFixedHeaderAndNoCookieWhateverTheBrowserBrings) {
  const auto& db = Db();
  Client browser;
  browser.cookie = "qorn_sitzung=" + std::string(43, 'A');
  browser.remote_address = "127.0.0.1";
  browser.https = true;
  const auto whole = [](const std::string& page) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\nContent:\r\n\r\n" + page;
  };
  const auto& site = Site();
  const std::string login = "Kommando=Anmelden&Servername=" + UrlEncode(db.DataSource()) +
                            "&Nutzer=" + UrlEncode(db.User()) +
                            "&Passwort=" + UrlEncode(db.Password());
  EXPECT_EQ(site.CallAs(browser, "POST", "", login).Bytes(), whole(kToStartPage));
  EXPECT_EQ(site.CallAs(browser, "GET", "Kommando=Abmelden", "").Bytes(), whole(kToLoginPage));
  EXPECT_EQ(site.CallAs(browser, "POST", "", login + "x").Bytes(), whole(kToLoginPage));
  EXPECT_EQ(browser.cookie, "qorn_sitzung=" + std::string(43, 'A')) << "nothing set or cleared";
}

TEST_P(Login, AFailedLoginStaysStoredAndLeavesDatabasePagesEmpty) {
  const auto& db = Db();
  ASSERT_EQ(LoginAs(db.DataSource(), db.User(), db.Password()), kToStartPage);
  EXPECT_EQ(LoginAs(db.DataSource(), db.User(), "falsch"), kToLoginPage);
  // The wrong setting replaced the working one.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(DatabasePagesServed());
}

// SQLite's ODBC driver takes any user and password (README warns of such
// drivers), so a refused login is tested where the catalogue checks it.
INSTANTIATE_TEST_SUITE_P(AllBackends, Login,
                         testing::Values(qorn_test::pages::kProcessScope[0],
                                         qorn_test::pages::kProcessScope[1],
                                         qorn_test::pages::kProcessScope[2]),
                         qorn_test::pages::PageParamName{});

}  // namespace
}  // namespace qorn_test::pages
