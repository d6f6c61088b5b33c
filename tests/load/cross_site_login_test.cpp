// Login and logout by GET through the host, as the site's own pages send them
// and as another site would. The host refuses the cross-site ones before the
// extension runs, whatever the method and wherever the parameters stand: a
// foreign page can neither log a browser into an account of its choosing nor
// log the site out (in process scope a logout, or a wrong password, ends the
// one login that serves every browser).
#include <gtest/gtest.h>

#include "archive_host.h"
#include "catalogue.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;
using qorn_test::Content;

TEST(CrossSiteLogin, LoginAndLogoutByGetAreRefusedFromAnotherSiteAndServedFromOurOwnPages) {
  Catalogue db(Backend::Sqlite, Content::Demo);
  ArchiveHost host;
  const std::string own = "127.0.0.1:" + std::to_string(host.port());
  auto ask = [&](const std::string& method, const std::string& query, const std::string& headers,
                 const std::string& body = {}) {
    return Send(host.port(),
                method + " /qornarchiv/qornisapi.dll?" + query + " HTTP/1.1\r\nHost: " + own +
                    "\r\n" + headers +
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  };
  auto logged_in = [&] {
    const Answer race = ask("GET", "Kommando=RasseSuchenAuswaehlen&Nummer=3", "");
    return KindOf(race.body, "Rasse suchen") == PageKind::WithContent;
  };
  const std::string login = LoginBody(db);
  const std::string wrong_login = Encoded(
      "Anmelden", {{"Servername", db.DataSource()}, {"Nutzer", db.User()}, {"Passwort", "falsch"}});
  // What a browser sends for the login page's form and the start page's logout link.
  const std::string from_login_page =
      "Sec-Fetch-Site: same-origin\r\nReferer: http://" + own + "/qornarchiv/login.html\r\n";
  const std::string from_start_page =
      "Sec-Fetch-Site: same-origin\r\nReferer: http://" + own + "/qornarchiv/qorn.html\r\n";

  ASSERT_FALSE(logged_in());
  const Answer in = ask("GET", login, from_login_page);
  ASSERT_EQ(KindOf(in.body, ""), PageKind::ToStartPage) << in.body;
  ASSERT_TRUE(logged_in());

  // An <img>, a link or a form of another site.
  const std::string foreign[] = {
      "Sec-Fetch-Site: cross-site\r\n",
      "Referer: http://evil.example/seite.html\r\n",
      "Sec-Fetch-Site: cross-site\r\nReferer: http://evil.example/\r\n",
      "Origin: http://evil.example\r\n",
      "Referer: http://" + own + ".evil.example/\r\n",
  };
  struct Request {
    std::string method, query, body;
  } const requests[] = {
      {"GET", "Kommando=Abmelden", ""},
      {"GET", "kommando=Abmelden", ""},
      {"HEAD", "Kommando=Abmelden", ""},
      {"GET", wrong_login, ""},
      {"GET", login, ""},  // into an account the foreign page chose
      {"POST", wrong_login, ""},
      {"POST", "", wrong_login},
  };
  for (const auto& headers : foreign) {
    for (const auto& request : requests) {
      const Answer refused = ask(request.method, request.query, headers, request.body);
      EXPECT_EQ(refused.status, 403)
          << request.method << " " << request.query << request.body << "\n"
          << headers;
      EXPECT_TRUE(logged_in()) << request.method << " " << request.query << request.body << "\n"
                               << headers;
    }
  }

  const Answer out = ask("GET", "Kommando=Abmelden", from_start_page);
  EXPECT_EQ(KindOf(out.body, ""), PageKind::ToLoginPage) << out.body;
  EXPECT_FALSE(logged_in());
  // A client that names no site (a command-line client, a bookmark) is served.
  EXPECT_EQ(KindOf(ask("GET", login, "").body, ""), PageKind::ToStartPage);
  EXPECT_TRUE(logged_in());
  EXPECT_EQ(KindOf(ask("GET", "Kommando=Abmelden", "Sec-Fetch-Site: none\r\n").body, ""),
            PageKind::ToLoginPage);
  EXPECT_FALSE(logged_in());

  ASSERT_EQ(host.process().Stop(), 0);
  const std::string errors = host.process().ErrorLog();
  EXPECT_NE(errors.find("refused a cross-site GET from 127.0.0.1: Sec-Fetch-Site is cross-site"),
            std::string::npos)
      << errors;
  EXPECT_NE(
      errors.find(
          "refused a cross-site HEAD from 127.0.0.1: Referer names http://evil.example, not http://" +
          own),
      std::string::npos)
      << errors;
  // The reasons name sites only: no path, no query, no password.
  for (const std::string& secret :
       {std::string("seite.html"), std::string("Kommando"), db.Password()})
    EXPECT_EQ(errors.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace load_test
