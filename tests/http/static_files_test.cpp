// Static files over real sockets: content types, HEAD, conditional GET,
// keep-alive, and every way of naming a file outside the site folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

// EXTRA goes in as it is, before the last header, so each line in it must bring its own line end,
// as in "If-Modified-Since: ...\r\n". The host is asked to close after the answer, which lets a
// reader take the end of the connection as the end of the response.
std::string Request(const std::string& method, const std::string& target,
                    const std::string& extra = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
         "Connection: close\r\n\r\n";
}

// Gives every test its own scratch folder, site and running host, with bait laid out around the
// pages: a secret file beside the site folder, links that lead to it, a link that stays inside,
// and a hidden file.
class StaticSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = MakeTestSite(folder_);
    folder_.Write("secret.txt", "not for the web\n");
    // This link holds an absolute path, the one called relative-outside.txt a relative one. From
    // site/qornarchiv, "../.." climbs to the scratch folder, so both end at the same secret.txt.
    std::filesystem::create_symlink(folder_.path() + "/secret.txt",
                                    site_ + "/qornarchiv/outside.txt");
    std::filesystem::create_symlink("notes.txt", site_ + "/qornarchiv/inside.txt");
    std::filesystem::create_symlink("../../secret.txt", site_ + "/qornarchiv/relative-outside.txt");
    folder_.Write("site/qornarchiv/.hidden", "hidden\n");
    // The host starts last, when the site is complete.
    host_ = std::make_unique<HostProcess>(std::vector<std::string>{"--site", site_});
  }
  unsigned short port() const { return host_->port(); }

  // Members are destroyed in reverse order, so the host goes before the folder it serves; keep
  // host_ last.
  ScratchFolder folder_;
  std::string site_;
  std::unique_ptr<HostProcess> host_;
};

TEST_F(StaticSiteTest, ServesFilesWithTheirContentTypes) {
  // The GIF's text needs its length of 14 (6 letters, 7 bytes, a semicolon), because a plain
  // literal would end at the first zero byte. "%6C" is the letter l, so that target is login.html
  // again, and a query after the name must change nothing.
  struct Case {
    std::string target, content_type, body;
  } cases[] = {
      {"/qornarchiv/login.html", "text/html; charset=windows-1252",
       "<html><body>Anmeldung</body></html>\n"},
      {"/qornarchiv/buttons/speichern.gif", "image/gif",
       std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)},
      {"/qornarchiv/notes.txt?ignored=1", "text/plain; charset=windows-1252", "plain text\n"},
      {"/qornarchiv/inside.txt", "text/plain; charset=windows-1252",
       "plain text\n"},  // symlink within the site
      {"/qornarchiv/%6Cogin.html", "text/html; charset=windows-1252",
       "<html><body>Anmeldung</body></html>\n"},
  };
  for (const auto& c : cases) {
    std::string response = Exchange(port(), Request("GET", c.target));
    EXPECT_EQ(StatusOf(response), 200) << c.target;
    EXPECT_EQ(HeaderOf(response, "Content-Type"), c.content_type) << c.target;
    // The header is held against the expected size, not the received one, so a body cut short
    // together with its length would still fail.
    EXPECT_EQ(HeaderOf(response, "Content-Length"), std::to_string(c.body.size())) << c.target;
    EXPECT_EQ(BodyOf(response), c.body) << c.target;
  }
}

TEST_F(StaticSiteTest, AnswersHeadWithTheHeadersOfGetAndNoBody) {
  std::string get = Exchange(port(), Request("GET", "/qornarchiv/login.html"));
  std::string head = Exchange(port(), Request("HEAD", "/qornarchiv/login.html"));
  EXPECT_EQ(StatusOf(head), 200);
  EXPECT_EQ(BodyOf(head), "");
  // The values come from a real GET of the same file, not from constants: Content-Length must give
  // the size GET would send although no body follows.
  for (const char* name : {"Content-Type", "Content-Length", "Last-Modified"})
    EXPECT_EQ(HeaderOf(head, name), HeaderOf(get, name)) << name;
}

TEST_F(StaticSiteTest, AnswersNotModifiedOnlyWhenTheFileIsUnchangedSince) {
  std::string first = Exchange(port(), Request("GET", "/qornarchiv/login.html"));
  std::string last_modified = HeaderOf(first, "Last-Modified");
  // The date is sent back in the first case below, so without it the test has nothing to compare
  // and stops.
  ASSERT_FALSE(last_modified.empty());
  // The file's own date and any later one mean unchanged, 304. The start of 1970 lies before the
  // file's change, so it is sent in full, and a date that cannot be read is treated as if none
  // were given.
  struct Case {
    std::string since;
    int status;
  } cases[] = {
      {last_modified, 304},
      {"Fri, 31 Dec 2100 23:59:59 GMT", 304},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 200},
      {"not a date", 200},
  };
  for (const auto& c : cases) {
    std::string response = Exchange(
        port(), Request("GET", "/qornarchiv/login.html", "If-Modified-Since: " + c.since + "\r\n"));
    EXPECT_EQ(StatusOf(response), c.status) << c.since;
    if (c.status == 304) {
      EXPECT_EQ(BodyOf(response), "");
    }
  }
}

TEST_F(StaticSiteTest, KeepsTheConnectionOpenBetweenRequests) {
  RawClient client(port());
  for (int i = 0; i < 3; ++i) {
    // No "Connection: close" is sent, so HTTP/1.1 keeps the connection. Had the host closed it
    // after an answer, a later round would fail.
    ASSERT_TRUE(client.Send("GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Takes one response only, since waiting for the end of the connection would defeat the test.
    // Bytes left over from one answer would show up as a wrong status or body in the next round.
    std::string response = client.ReadResponse();
    EXPECT_EQ(StatusOf(response), 200);
    EXPECT_EQ(BodyOf(response), "plain text\n");
  }
}

TEST_F(StaticSiteTest, NeverServesAnythingOutsideTheSiteOrAListing) {
  // Escapes are decoded before the path is judged: %2e is a dot, %2F a slash, %5c a backslash. Dot
  // segments are refused rather than resolved, so even "/qornarchiv/./login.html" gives 404
  // although the file exists. A zero byte or a broken escape makes the request itself bad, 400.
  // Folders give 404 with or without the slash.
  struct Case {
    std::string target;
    int status;
  } cases[] = {
      {"/../secret.txt", 404},
      {"/qornarchiv/../../secret.txt", 404},
      {"/qornarchiv/%2e%2e/%2e%2e/secret.txt", 404},
      {"/qornarchiv/%2E%2E%2F%2E%2E%2Fsecret.txt", 404},
      {"/qornarchiv/..%5c..%5csecret.txt", 404},
      {"/qornarchiv/./login.html", 404},
      {"/qornarchiv/login.html%00.gif", 400},
      {"/qornarchiv/login.html%", 400},
      {"/qornarchiv/login.html%zz", 400},
      {"/qornarchiv/outside.txt", 404},  // a symlink leading out
      {"/qornarchiv/relative-outside.txt", 404},
      {"/qornarchiv/.hidden", 404},
      {"/qornarchiv/", 404},
      {"/qornarchiv", 404},
      {"/", 302},  // to the start page, never a listing
      {"/qornarchiv/fehlt.html", 404},
  };
  for (const auto& c : cases) {
    std::string response = Exchange(port(), Request("GET", c.target));
    EXPECT_EQ(StatusOf(response), c.status) << c.target;
    // The status alone would not show a leak, so the whole answer is searched for the text of
    // secret.txt.
    EXPECT_EQ(response.find("not for the web"), std::string::npos) << c.target;
  }
}

// Small files are kept in memory once unchanged for a while; a change on
// disk, in place or by a rename, a removal, or a symlink put in the file's
// place is served as it is now, never from the kept bytes.
TEST_F(StaticSiteTest, ServesAKeptFileAsItIsOnDiskAfterEveryChange) {
  // The same file under its full path, for the calls of std::filesystem; folder_.Write takes paths
  // relative to the scratch folder.
  const std::string file = site_ + "/qornarchiv/kept.txt";
  folder_.Write("site/qornarchiv/kept.txt", "first\n");
  // Older than the host's settle time (two seconds), so its bytes are kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  // Joins status and body so that one comparison covers both, as in "200 first\n".
  const auto body = [&] {
    std::string response = Exchange(port(), Request("GET", "/qornarchiv/kept.txt"));
    return std::to_string(StatusOf(response)) + " " + BodyOf(response);
  };
  EXPECT_EQ(body(), "200 first\n");
  EXPECT_EQ(body(), "200 first\n");                      // from memory now
  // Both texts have 6 bytes, so a host that compared sizes alone would go on serving the old one.
  folder_.Write("site/qornarchiv/kept.txt", "other\n");  // same size, in place
  EXPECT_EQ(body(), "200 other\n");
  folder_.Write("site/qornarchiv/kept.new", "renamed\n");
  // The rename puts a different file under the old name, where the step before changed the content
  // of the same file.
  std::filesystem::rename(site_ + "/qornarchiv/kept.new", file);
  EXPECT_EQ(body(), "200 renamed\n");
  // A symlink cannot be created over an existing name, so it is made beside the file and renamed
  // onto it. The rename moves the link itself, not the secret it points to.
  std::filesystem::create_symlink(folder_.path() + "/secret.txt", site_ + "/qornarchiv/kept.link");
  std::filesystem::rename(site_ + "/qornarchiv/kept.link", file);
  // The answer must equal that for a file that never existed, so the page does not tell that
  // something lies behind the link.
  EXPECT_EQ(body(), "404 " + BodyOf(Exchange(port(), Request("GET", "/qornarchiv/fehlt.html"))));
  // Removes the link now standing at this name; secret.txt stays.
  std::filesystem::remove(file);
  EXPECT_EQ(body().substr(0, 4), "404 ");
}

TEST_F(StaticSiteTest, RefusesMethodsOtherThanGetAndHead) {
  // Written out by hand because Request has no place for a body after the headers. The 3 bytes
  // match Content-Length, so the method is the only thing to object to.
  std::string response = Exchange(port(),
                                  "POST /qornarchiv/login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Content-Length: 3\r\nConnection: close\r\n\r\nabc");
  EXPECT_EQ(StatusOf(response), 405);
  EXPECT_EQ(HeaderOf(response, "Allow"), "GET, HEAD");
}

TEST_F(StaticSiteTest, RedirectsTheSitesAddressToTheLoginPage) {
  for (std::string method : {"GET", "HEAD"}) {
    // The query neither prevents the redirect nor turns up in Location.
    std::string response = Exchange(port(), Request(method, "/?x=1"));
    EXPECT_EQ(StatusOf(response), 302) << method;
    EXPECT_EQ(HeaderOf(response, "Location"), "/qornarchiv/login.html");
    EXPECT_EQ(BodyOf(response), "");
  }
  HostProcess elsewhere({"--site", site_, "--start-page", "/qornarchiv/notes.txt"});
  EXPECT_EQ(HeaderOf(Exchange(elsewhere.port(), Request("GET", "/")), "Location"),
            "/qornarchiv/notes.txt");
  HostProcess none({"--site", site_, "--start-page", ""});
  EXPECT_EQ(StatusOf(Exchange(none.port(), Request("GET", "/"))), 404);
}

TEST(ErrorPage, TakesItsLookFromTheSiteFolderOrIsPlainWithoutOne) {
  ScratchFolder folder;
  // The placeholder stands there twice because every occurrence must be filled, not just the
  // first.
  folder.Write("own/.fehlerseite.html", "<p>{status} / {status}</p>\n");
  // This site has a page but no .fehlerseite.html, so its errors must come out in the plain form
  // without colours.
  folder.Write("bare/index.html", "x\n");
  const struct {
    std::string site;
    std::string not_found, not_allowed;
  } cases[] = {
      {SITE_DIR, "<HTML><BODY BGCOLOR=#000000 TEXT=#FFCE00><H1>404 Not Found</H1></BODY></HTML>\n",
       "<HTML><BODY BGCOLOR=#000000 TEXT=#FFCE00><H1>405 Method Not Allowed</H1></BODY></HTML>\n"},
      {folder.path() + "/own", "<p>404 Not Found / 404 Not Found</p>\n",
       "<p>405 Method Not Allowed / 405 Method Not Allowed</p>\n"},
      {folder.path() + "/bare", "<HTML><BODY><H1>404 Not Found</H1></BODY></HTML>\n",
       "<HTML><BODY><H1>405 Method Not Allowed</H1></BODY></HTML>\n"},
  };
  for (const auto& c : cases) {
    // One host per site, as the folder is fixed when the host starts.
    HostProcess host({"--site", c.site});
    // The page itself is never served: it is a hidden file.
    const std::string missing = Exchange(host.port(), Request("GET", "/.fehlerseite.html"));
    EXPECT_EQ(StatusOf(missing), 404) << c.site;
    EXPECT_EQ(HeaderOf(missing, "Content-Type"), "text/html; charset=windows-1252") << c.site;
    EXPECT_EQ(BodyOf(missing), c.not_found) << c.site;
    EXPECT_EQ(HeaderOf(missing, "Content-Length"), std::to_string(c.not_found.size())) << c.site;
    // DELETE on "/" must give the 405 page, although GET there leads to the start page: the method
    // counts before the redirect. The page follows the same template as the 404, only with another
    // status.
    EXPECT_EQ(BodyOf(Exchange(host.port(), "DELETE / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
              c.not_allowed)
        << c.site;
  }
}

TEST_F(StaticSiteTest, AnswersAFifoWith404WithoutWaitingOnIt) {
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here. A host that simply opened it would lose a thread to each request.
  ASSERT_EQ(mkfifo((site_ + "/qornarchiv/pipe").c_str(), 0644), 0);
  // More requests for it than there are network threads: none may hang on it.
  std::vector<std::unique_ptr<RawClient>> clients;
  // All requests go out before the first answer is read, so that they are pending together.
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<RawClient>(port()));
    clients.back()->Send(Request("GET", "/qornarchiv/pipe"));
  }
  for (auto& client : clients)
    EXPECT_EQ(StatusOf(client->ReadUntilClosed(std::chrono::seconds(3))), 404);
  // An ordinary file must still be served afterwards, which shows that threads are left for it.
  EXPECT_EQ(StatusOf(Exchange(port(), Request("GET", "/qornarchiv/notes.txt"))), 200);
}

}  // namespace
}  // namespace http_test

namespace http_test {
namespace {

// Checks the real site folder, with no extension loaded: the pages must hold the field names,
// commands and form targets listed here, since forms are matched by exact text.
TEST(SiteFolder, ServesTheArchivePagesWithEveryFormTheExtensionExpects) {
  HostProcess host({"--site", SITE_DIR});
  auto get = [&](const std::string& target) {
    return Exchange(host.port(),
                    "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  };
  std::string gif = get("/qornarchiv/buttons/speichern.gif");
  EXPECT_EQ(HeaderOf(gif, "Content-Type"), "image/gif");
  EXPECT_EQ(BodyOf(gif).substr(0, 6), "GIF89a");

  std::string login = BodyOf(get("/qornarchiv/login.html"));
  for (const char* part : {"<meta charset=\"windows-1252\">", "action=\"qornisapi.dll\"",
                           "method=\"post\"", "name=\"Kommando\" value=\"Anmelden\"",
                           "name=\"Servername\"", "name=\"Nutzer\"", "name=\"Passwort\""})
    EXPECT_NE(login.find(part), std::string::npos) << part;

  std::string start = BodyOf(get("/qornarchiv/qorn.html"));
  EXPECT_NE(start.find("<meta charset=\"windows-1252\">"), std::string::npos);
  EXPECT_NE(start.find("name=\"ergebnis\""), std::string::npos);
  EXPECT_NE(start.find("href=\"qornisapi.dll?Kommando=Abmelden\""), std::string::npos);
  for (const char* command :
       {"PersonSuchen", "PlanetSuchen", "RasseSuchen", "SchiffSuchen", "PersonAendern",
        "PlanetAendern", "PersonHinzufuegen", "PlanetHinzufuegen", "RasseAendern",
        "RasseHinzufuegen", "SchiffAendern", "SchiffHinzufuegen"}) {
    std::string form = "<form method=\"post\" action=\"qornisapi.dll\" target=\"ergebnis\"";
    auto at = start.find("name=\"Kommando\" value=\"" + std::string(command) + "\"");
    // The test must stop here when the command is missing: rfind from npos would search the whole
    // page and find the form of some other command.
    ASSERT_NE(at, std::string::npos) << command;
    // Searches backwards from the command, so a form with this method, action and target must open
    // before it.
    EXPECT_NE(start.rfind(form, at), std::string::npos) << command;
  }
  for (const char* searched : {"PersonSuchen", "PlanetSuchen", "RasseSuchen", "SchiffSuchen",
                               "PersonAendern", "PlanetAendern"}) {
    auto at = start.find("value=\"" + std::string(searched) + "\"");
    // The field must come before the form's end. A missing field gives npos, the largest value,
    // which is never less than the other position, so that case fails too.
    EXPECT_LT(start.find("name=\"Suchparameter\"", at), start.find("</form>", at)) << searched;
  }
}

}  // namespace
}  // namespace http_test
