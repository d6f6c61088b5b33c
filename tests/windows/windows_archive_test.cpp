// The windows level with the real extension: qornisapi.dll under Wine,
// through the Windows test host, on a catalogue of the test PostgreSQL
// cluster reached through Wine's odbc32 and this machine's PostgreSQL ODBC
// driver, its settings and names file beside the DLL; and the Linux library
// in isapihost on the same catalogue. Every request goes to both, one after
// the other, and the answers must be the same bytes, status line and headers
// included; only a session identifier (random in each process) is read out
// of each host's own answer and stands in both as the same placeholder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive_host.h"
#include "catalogue.h"
#include "extension_double.h"
#include "host_process.h"
#include "raw_client.h"
#include "site_map.h"
#include "wine_host.h"

namespace {

using load_test::Encoded;
using load_test::Fields;
using qorn_test::PersonFields;
using qorn_test::PlanetFields;

constexpr std::string_view kTarget = "/qornarchiv/qornisapi.dll";
constexpr std::string_view kCookieName = "qorn_sitzung=";
constexpr std::size_t kSessionIdChars = 43;
constexpr std::string_view kSessionPlaceholder = "<sitzung>";

// Both hosts write numbers with the same decimal separator: the locale's on
// Linux, the regional settings Wine derives from the same locale.
constexpr const char* kEnglishLocale = "C";
constexpr const char* kGermanLocale = "de_DE.UTF-8";

struct Request {
  std::string name;
  std::string method;
  std::string parameters;  // query or body, URL-encoded
};

Request Post(std::string name, std::string_view kommando, const Fields& fields = {}) {
  return {std::move(name), "POST", Encoded(kommando, fields)};
}
Request Get(std::string name, std::string_view kommando, const Fields& fields = {}) {
  return {std::move(name), "GET", Encoded(kommando, fields)};
}

std::string RawRequest(const Request& r, const std::string& session) {
  const std::string cookie =
      session.empty() ? "" : "Cookie: " + std::string(kCookieName) + session + "\r\n";
  if (r.method == "GET")
    return "GET " + std::string(kTarget) + "?" + r.parameters + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           cookie + "Connection: close\r\n\r\n";
  return "POST " + std::string(kTarget) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         cookie + "Content-Length: " + std::to_string(r.parameters.size()) +
         "\r\nConnection: close\r\n\r\n" + r.parameters;
}

// One host's side of the comparison: its port and the session its browser holds.
struct Side {
  unsigned short port = 0;
  std::string session;

  // The answer, with a new session identifier taken for the next requests
  // and every identifier of this side replaced by the placeholder.
  std::string Send(const Request& r) {
    std::string answer = http_test::Exchange(port, RawRequest(r, session));
    const std::string set = http_test::HeaderOf(answer, "Set-Cookie");
    if (set.rfind(kCookieName, 0) == 0) {
      const std::string id = set.substr(kCookieName.size(), kSessionIdChars);
      if (id.size() == kSessionIdChars && id.find(';') == std::string::npos) session = id;
    }
    if (!session.empty())
      for (auto at = answer.find(session); at != std::string::npos; at = answer.find(session, at))
        answer.replace(at, session.size(), kSessionPlaceholder);
    return answer;
  }
};

// A field value longer than the Windows server hands over with the request
// block, so the rest of the body comes through ReadClient in pieces.
std::string LongValue() { return std::string(200000, 'x'); }

// What some answers must show, so that equal answers are also the right
// ones: the database reached, the text converted, the saves made.
const std::map<std::string, std::string>& Markers() {
  static const std::map<std::string, std::string> markers = {
      {"persons, one", "<BIG>Haldmark, Benno</BIG>"},
      {"a ship", "<BIG>48.75 Meter</BIG>"},
      {"a ship with measures", "<BIG>48,75 Meter</BIG>"},
      {"a planet with Windows-1252 text", "<BIG>M\xE4renfeld</BIG>"},
      {"a race with Windows-1252 text", "\xD6karer"},
      {"a person added", "<BIG>Eintrag gespeichert</BIG>"},
      {"a person changed, Windows-1252 text", "<BIG>Eintrag gespeichert</BIG>"},
      {"the changed person",
       "\xC4nderung \xFC"
       "ber Wine"},
      {"a planet added", "<BIG>Eintrag gespeichert</BIG>"},
      {"a planet changed", "<BIG>Eintrag gespeichert</BIG>"},
      {"a planet not saved", "<BIG>Eintrag konnte nicht gespeichert werden</BIG>"},
      {"a long body read in pieces", "<BIG>Haldmark, Benno</BIG>"},
  };
  return markers;
}

// The pages that need no database: every command before a login.
std::vector<Request> RequestsBeforeLogin() {
  std::vector<Request> requests;
  for (const auto& command : qorn_test::SiteCommands()) {
    if (command.role == qorn_test::Role::Login || command.role == qorn_test::Role::Logout) continue;
    requests.push_back({"before login: " + std::string(command.kommando),
                        std::string(command.method), Encoded(command.kommando, {})});
  }
  return requests;
}

// Every command, before a login (the pages without database), after one in
// process or browser scope (0, 1 and many rows, Windows-1252 text both
// ways, a save of each kind), a long body, and the logout.
std::vector<Request> Requests(const qorn_test::Catalogue& db) {
  const Fields login = {
      {"Servername", db.DataSource()}, {"Nutzer", db.User()}, {"Passwort", db.Password()}};
  std::vector<Request> requests = RequestsBeforeLogin();
  requests.push_back(
      Post("a refused login", "Anmelden",
           {{"Servername", db.DataSource()}, {"Nutzer", db.User()}, {"Passwort", "falsch"}}));
  requests.push_back(Post("a login (POST)", "Anmelden", login));
  const std::vector<Request> reads = {
      Post("persons, many", "PersonSuchen", {{"Suchparameter", "a"}}),
      Post("persons, one", "PersonSuchen", {{"Suchparameter", "Haldmark"}}),
      Post("persons, none", "PersonSuchen", {{"Suchparameter", "Niemandsname"}}),
      Get("a person", "PersonSuchenAuswaehlen", {{"Nummer", "8"}}),
      Post("person edit search", "PersonAendern", {{"Suchparameter", "Ssarkath"}}),
      Get("person edit form", "PersonAendernAuswaehlen", {{"Nummer", "3"}}),
      Post("person add form", "PersonHinzufuegen"),
      Post("planets, many", "PlanetSuchen", {{"Suchparameter", "e"}}),
      Post("planets, Windows-1252 search", "PlanetSuchen", {{"Suchparameter", "M\xE4renfeld"}}),
      Get("a planet with Windows-1252 text", "PlanetSuchenAuswaehlen", {{"Nummer", "6"}}),
      Post("planet edit search", "PlanetAendern", {{"Suchparameter", "Drakhul"}}),
      Get("planet edit form", "PlanetAendernAuswaehlen", {{"Nummer", "4"}}),
      Post("planet add form", "PlanetHinzufuegen"),
      Post("races, many", "RasseSuchen", {{"Suchparameter", "e"}}),
      Post("races, none", "RasseSuchen", {{"Suchparameter", "Niemandsvolk"}}),
      Get("a race with Windows-1252 text", "RasseSuchenAuswaehlen", {{"Nummer", "3"}}),
      Post("race edit", "RasseAendern"),
      Post("race add", "RasseHinzufuegen"),
      Post("ships, many", "SchiffSuchen", {{"Suchparameter", "e"}}),
      Post("ships, one", "SchiffSuchen", {{"Suchparameter", "Seefalke"}}),
      Get("a ship", "SchiffSuchenAuswaehlen", {{"Nummer", "3"}}),
      Post("ship edit", "SchiffAendern"),
      Post("ship add", "SchiffHinzufuegen"),
      Post("a person added", "PersonHinzufuegenSpeichern",
           PersonFields("", "Fensterwirt", "Gast aus \xD6rn")),
      Post("a person changed, Windows-1252 text", "PersonAendernSpeichern",
           PersonFields("36", "\xD6hlmann",
                        "\xC4nderung \xFC"
                        "ber Wine")),
      Get("the changed person", "PersonSuchenAuswaehlen", {{"Nummer", "36"}}),
      Post("a planet added", "PlanetHinzufuegenSpeichern", PlanetFields("", "Fensterwelt", "mild")),
      Post("a planet changed", "PlanetAendernSpeichern",
           PlanetFields("12", "Zhal-Benu", "k\xFChl")),
      Post("a planet not saved", "PlanetAendernSpeichern", PlanetFields("12", "", "")),
      Post("a long body read in pieces", "PersonSuchen",
           {{"Suchparameter", "Haldmark"}, {"Rest", LongValue()}}),
  };
  requests.insert(requests.end(), reads.begin(), reads.end());
  requests.push_back(Get("a login (GET)", "Anmelden", login));
  requests.push_back(Get("the logout", "Abmelden"));
  requests.push_back(Post("after the logout", "PersonSuchen", {{"Suchparameter", "a"}}));
  return requests;
}

// The DLL installed in a folder of its own with its settings and names file
// beside it (the environment names no names file, so the one beside the DLL
// is read), served by the Windows test host under WINE; and the Linux
// library in isapihost with the same scope and names file.
class BothArchives {
 public:
  // A LOCALE other than the English one needs a Wine prefix of its own
  // (PREFIX): Wine keeps the regional settings in the prefix, which the
  // tests running at the same time share.
  BothArchives(const char* dll, const char* wine, const char* host_exe, const std::string& scope,
               const std::vector<std::string>& host_options = {},
               const char* locale = kEnglishLocale, const std::string& prefix = WINE_PREFIX)
      : windows_(wine, host_exe, std::string(kTarget), Install(dll, scope), SITE_DIR,
                 WindowsEnvironment(locale, prefix), host_options),
        linux_({"--site", SITE_DIR, "--extension",
                std::string(kTarget) + "=" + http_test::RealExtensionPath(), "--datasources",
                load_test::NamesFile()},
               LinuxEnvironment(scope, locale)) {
    windows_side_.port = windows_.port();
    linux_side_.port = linux_.port();
  }

  // Sends each request to both, Linux first, and expects the same bytes.
  void ExpectSameAnswers(const std::vector<Request>& requests) {
    for (const Request& request : requests) {
      const std::string expected = linux_side_.Send(request);
      const std::string answer = windows_side_.Send(request);
      ASSERT_FALSE(expected.empty()) << request.name;
      if (auto marker = Markers().find(request.name); marker != Markers().end()) {
        EXPECT_NE(expected.find(marker->second), std::string::npos) << request.name << ":\n"
                                                                    << expected;
      }
      EXPECT_EQ(http_test::StatusOf(answer), http_test::StatusOf(expected)) << request.name;
      EXPECT_TRUE(answer == expected) << request.name << ":\n--- Windows:\n"
                                      << answer.substr(0, 3000) << "\n--- Linux:\n"
                                      << expected.substr(0, 3000) << "\n--- Wine's log:\n"
                                      << windows_.ErrorLog();
    }
  }

  Side& windows_side() { return windows_side_; }
  Side& linux_side() { return linux_side_; }
  bool windows_up() const { return windows_.port() != 0; }
  std::string windows_log() const { return windows_.ErrorLog(); }
  const Side& windows_side() const { return windows_side_; }
  const Side& linux_side() const { return linux_side_; }

 private:
  std::string Install(const char* dll, const std::string& scope) {
    const std::string installed = folder_.path() + "/qornisapi.dll";
    std::filesystem::copy_file(dll, installed);
    folder_.Write("qornisapi.datasources", http_test::ReadFile(load_test::NamesFile()));
    folder_.Write("qornisapi.conf",
                  "# the windows level's settings\nQORN_LOGIN_SCOPE = " + scope + "\r\n");
    return installed;
  }
  static std::map<std::string, std::string> WindowsEnvironment(const char* locale,
                                                               const std::string& prefix) {
    std::map<std::string, std::string> environment = {{"LC_ALL", locale}, {"WINEPREFIX", prefix}};
    environment["QORN_DATASOURCES"] = "";
    environment["QORN_LOGIN_SCOPE"] = "";
    return environment;
  }
  static std::map<std::string, std::string> LinuxEnvironment(const std::string& scope,
                                                             const char* locale) {
    std::map<std::string, std::string> environment = {{"LC_ALL", locale}};
    environment["QORN_LOGIN_SCOPE"] = scope;
    return environment;
  }

  http_test::ScratchFolder folder_;
  windows_test::WineHost windows_;
  http_test::HostProcess linux_;
  Side windows_side_, linux_side_;
};

class WindowsArchive : public testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    db_ = std::make_unique<qorn_test::Catalogue>(qorn_test::Backend::Odbc, qorn_test::Content::Demo)
              .release();
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  static qorn_test::Catalogue* db_;
};
qorn_test::Catalogue* WindowsArchive::db_ = nullptr;

TEST_P(WindowsArchive, AnswersEveryCommandAsTheLinuxLibraryDoes) {
  const std::string scope = GetParam();
  db_->Reset();
  BothArchives archives(WINDOWS_QORNISAPI_X86_64, WINE64_PATH, WINDOWS_HOST_X86_64, scope);
  ASSERT_TRUE(archives.windows_up()) << archives.windows_log();
  archives.ExpectSameAnswers(Requests(*db_));
  // In browser scope each login set a cookie; in process scope none did.
  EXPECT_EQ(!archives.linux_side().session.empty(), scope == "browser");
  EXPECT_EQ(!archives.windows_side().session.empty(), scope == "browser");
}

// The 32-bit DLL under Debian's 32-bit Wine: this machine has no 32-bit
// unixODBC or PostgreSQL driver for Wine's 32-bit odbc32 to pass on to, so
// only the pages without a database are compared.
TEST_P(WindowsArchive, The32BitDllAnswersThePagesWithoutDatabaseAsTheLinuxLibraryDoes) {
  if (*WINE32_PATH == '\0')
    GTEST_SKIP() << "32-bit Wine (wine32) not installed: only the DLL's file is checked";
  BothArchives archives(WINDOWS_QORNISAPI_I686, WINE32_PATH, WINDOWS_HOST_I686, GetParam());
  ASSERT_TRUE(archives.windows_up()) << archives.windows_log();
  archives.ExpectSameAnswers(RequestsBeforeLogin());
}

// Under German regional settings the DLL writes measures with a decimal
// comma, as the Linux library does under a German locale.
TEST_F(WindowsArchive, WritesDecimalsWithTheSeparatorOfTheRegionalSettings) {
  db_->Reset();
  const std::string prefix = WINE_PREFIX "-de";
  auto archives_holder =
      std::make_unique<BothArchives>(WINDOWS_QORNISAPI_X86_64, WINE64_PATH, WINDOWS_HOST_X86_64,
                                     "process", std::vector<std::string>{}, kGermanLocale, prefix);
  BothArchives& archives = *archives_holder;
  ASSERT_TRUE(archives.windows_up()) << archives.windows_log();
  const Fields login = {
      {"Servername", db_->DataSource()}, {"Nutzer", db_->User()}, {"Passwort", db_->Password()}};
  archives.ExpectSameAnswers(
      {Post("a login (POST)", "Anmelden", login),
       Get("a ship with measures", "SchiffSuchenAuswaehlen", {{"Nummer", "3"}}),
       Get("a planet", "PlanetSuchenAuswaehlen", {{"Nummer", "6"}})});
  // The hosts stopped, the prefix's wineserver goes too (it is stopped by
  // its own tool, as the run's prefix is at the end).
  archives_holder.reset();
  const std::string stop = "WINEPREFIX='" + prefix + "' '" WINESERVER_PATH "' -k";
  EXPECT_EQ(std::system(stop.c_str()), 0);
}

// The settings beside the DLL as the load reads them: a line that is no
// setting, or a wrong value (the environment's winning over the file's),
// stops the load with one line each on the error stream, as on Linux.
TEST(WindowsSettings, AWrongLineOrValueStopsTheLoadNamingIt) {
  struct Case {
    const char* name;
    std::string conf;
    std::map<std::string, std::string> environment;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a line that is no setting",
       "# Einstellungen\nQORN_LOGIN_SCOPE=browser\nLOGIN_SCOPE=process\n",
       {},
       "qornisapi: qornisapi.conf:3: not a line QORN_NAME=value"},
      {"a line without a value",
       "QORN_POOL_LIMIT\n",
       {},
       "qornisapi: qornisapi.conf:1: not a line QORN_NAME=value"},
      {"a wrong value in the file",
       "QORN_LOGIN_SCOPE = niemand\n",
       {},
       "qornisapi: QORN_LOGIN_SCOPE must be process or browser"},
      {"the environment's wrong value wins",
       "QORN_LOGIN_SCOPE = browser\n",
       {{"QORN_LOGIN_SCOPE", "niemand"}},
       "qornisapi: QORN_LOGIN_SCOPE must be process or browser"},
  };
  for (const Case& c : cases) {
    http_test::ScratchFolder installed;
    const std::string dll = installed.path() + "/qornisapi.dll";
    std::filesystem::copy_file(WINDOWS_QORNISAPI_X86_64, dll);
    installed.Write("qornisapi.conf", c.conf);
    std::map<std::string, std::string> environment = c.environment;
    environment.emplace("QORN_LOGIN_SCOPE", "");
    environment.emplace("QORN_DATASOURCES", "");
    std::string errors;
    EXPECT_EQ(windows_test::RunHostToEnd(WINE64_PATH, WINDOWS_HOST_X86_64, std::string(kTarget),
                                         dll, environment, errors),
              1)
        << c.name;
    // The error stream is in text mode on Windows: its lines end in CR LF.
    EXPECT_NE(errors.find(c.line + "\r\n"), std::string::npos) << c.name << ":\n" << errors;
    EXPECT_NE(errors.find("GetExtensionVersion refused to start"), std::string::npos)
        << c.name << ":\n"
        << errors;
  }
}

// The speed figure, under `long` (no target: Wine is not the platform; it
// shows that nothing is pathologically slow): a person page through the
// Windows test host under Wine and through isapihost, pages per second one
// after the other, and the time inside HttpExtensionProc: the test host's
// own measure of each call, and the Linux library called in this process.
TEST_F(WindowsArchive, SpeedOfAPersonPage) {
  constexpr int kPages = 300;
  db_->Reset();
  http_test::ScratchFolder times_folder;
  const std::string times_file = times_folder.path() + "/call-times";
  BothArchives archives(WINDOWS_QORNISAPI_X86_64, WINE64_PATH, WINDOWS_HOST_X86_64, "process",
                        {"--call-times", windows_test::WindowsPath(times_file)});
  ASSERT_TRUE(archives.windows_up()) << archives.windows_log();
  const Fields login = {
      {"Servername", db_->DataSource()}, {"Nutzer", db_->User()}, {"Passwort", db_->Password()}};
  const Request page = Get("a person", "PersonSuchenAuswaehlen", {{"Nummer", "8"}});
  auto pages_per_second = [&](Side& side) {
    side.Send(Post("login", "Anmelden", login));
    // The pool's first connection; the page is the person's.
    EXPECT_NE(side.Send(page).find("Kaelis"), std::string::npos);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPages; ++i) side.Send(page);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return kPages / took.count();
  };
  const double windows_rate = pages_per_second(archives.windows_side());
  const double linux_rate = pages_per_second(archives.linux_side());

  // The test host's call times, the measured pages only (the last kPages).
  std::vector<double> windows_calls;
  std::istringstream lines(http_test::ReadFile(times_file));
  for (double micros = 0; lines >> micros;) windows_calls.push_back(micros);
  ASSERT_GE(windows_calls.size(), static_cast<std::size_t>(kPages));
  double windows_sum = 0;
  for (auto it = windows_calls.end() - kPages; it != windows_calls.end(); ++it) windows_sum += *it;

  // The Linux library in this process, on the same catalogue.
  auto& library = qorn_test::ExtensionDouble::Instance();
  library.PostPage(qorn_test::LoginBody(db_->DataSource(), db_->User(), db_->Password()));
  const std::string query = page.parameters;
  library.GetPage(query);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPages; ++i) library.GetPage(query);
  const std::chrono::duration<double, std::micro> linux_took =
      std::chrono::steady_clock::now() - start;

  std::printf("person page, %d pages each, one after the other on fresh connections:\n", kPages);
  std::printf(
      "  qornisapi.dll under Wine, Windows test host: %.0f pages/s, %.0f us per HttpExtensionProc call\n",
      windows_rate, windows_sum / kPages);
  std::printf(
      "  qornisapi.so, isapihost:                     %.0f pages/s, %.0f us per HttpExtensionProc call\n",
      linux_rate, linux_took.count() / kPages);
}

INSTANTIATE_TEST_SUITE_P(LoginScopes, WindowsArchive, testing::Values("process", "browser"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

}  // namespace
