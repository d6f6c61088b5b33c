// The login events on the extension's error stream, read as the host's
// standard error takes them, from Sites in the test's process on SQLite and
// PostgreSQL in both login scopes: a login opened, refused for each reason,
// a lockout's start and end, a logout, and in browser scope the end of a
// session by its idle time and its lifetime. No line holds a password, a
// session identifier or a location, and a user name cannot forge a line.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_pages.h"
#include "operationen/anmeldung/anmeldeprotokoll.h"

namespace qorn_test::pages {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kClient = "203.0.113.7";

// The identifier of a "qorn_sitzung=ID" cookie; empty for none (process scope).
std::string SessionId(const std::string& cookie) {
  const std::size_t at = cookie.find('=');
  return at == std::string::npos ? std::string() : cookie.substr(at + 1);
}

// The lines of `captured` that tell of logins (the database client's own
// lines, a data source failing, stand beside them).
std::vector<std::string> LoginLines(const std::string& captured) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < captured.size(); at = end + 1) {
    end = captured.find('\n', at);
    if (end == std::string::npos) end = captured.size();
    const std::string line = captured.substr(at, end - at);
    for (std::string_view event : {"qornisapi: login ", "qornisapi: logout", "qornisapi: lockout ",
                                   "qornisapi: session ended "})
      if (line.starts_with(event)) lines.push_back(line);
  }
  return lines;
}

class LoginLog : public testing::TestWithParam<PageParam> {
 protected:
  void SetUp() override {
    auto& slot = catalogues_[GetParam().backend];
    if (!slot) slot = std::make_unique<Catalogue>(GetParam().backend);
    slot->Reset();
    Serve([](operationen::LoginSettings&) {});
  }
  static void TearDownTestSuite() { catalogues_.clear(); }

  const Catalogue& Db() const { return *catalogues_.at(GetParam().backend); }
  bool InBrowserScope() const { return GetParam().scope == operationen::LoginScope::Browser; }

  // The rest of the test is served by a new Site of the test's scope, changed by `change`.
  template <typename Change>
  void Serve(Change change) {
    qornisapi::Settings settings = ScopeSettings(GetParam().scope);
    change(settings.login);
    site_ = std::make_unique<SiteDouble>(std::move(settings));
  }
  const SiteDouble& Site() const { return *site_; }

  std::string LogIn(Client& browser, const std::string& data_source, const std::string& user,
                    const std::string& password) const {
    return Site().CallAs(browser, "POST", "", LoginBody(data_source, user, password)).Page();
  }
  std::string LogIn(Client& browser, const std::string& password) const {
    return LogIn(browser, Db().DataSource(), Db().User(), password);
  }
  std::string LogOut(Client& browser) const {
    return Site().CallAs(browser, "GET", "Kommando=Abmelden", "").Page();
  }
  std::string Planet(Client& browser) const {
    return Site().CallAs(browser, "GET", "Kommando=PlanetSuchenAuswaehlen&Nummer=1", "").Page();
  }

  // user "U", data source "D" of the fixture's account.
  std::string Whose() const {
    return "user \"" + Db().User() + "\", data source \"" + Db().DataSource() + "\"";
  }

  // Nothing secret in any line: no password, no session identifier, no location.
  void ExpectNoSecretIn(const std::string& captured,
                        const std::vector<std::string>& secrets) const {
    for (const std::string& secret : secrets)
      if (!secret.empty()) {
        EXPECT_EQ(captured.find(secret), std::string::npos) << secret;
      }
    const std::string location = Db().Location();
    EXPECT_EQ(captured.find(location), std::string::npos) << "the names-file entry's location";
    EXPECT_EQ(captured.find(location.substr(location.find(':') + 1)), std::string::npos);
  }

 private:
  static inline std::map<Backend, std::unique_ptr<Catalogue>> catalogues_;
  std::unique_ptr<SiteDouble> site_;
};

TEST_P(LoginLog, ALoginOpenedRefusedAndLoggedOutIsOneLineEach) {
  Client browser{"", std::string(kClient), false};
  testing::internal::CaptureStderr();
  ASSERT_EQ(LogIn(browser, Db().Password()), kToStartPage);
  const std::string session = browser.cookie;
  EXPECT_EQ(LogIn(browser, Db().Password() + "-falsch"), kToLoginPage);
  EXPECT_EQ(LogIn(browser, "nirgends", Db().User(), Db().Password()), kToLoginPage);
  ASSERT_EQ(LogIn(browser, "  " + Db().DataSource() + " ", Db().User(), Db().Password()),
            kToStartPage);
  EXPECT_EQ(LogOut(browser), kToLoginPage);
  EXPECT_EQ(LogOut(browser), kToLoginPage) << "a logout that ends no login is no event";
  Client nowhere;  // a server that names no client address
  EXPECT_EQ(LogIn(nowhere, std::string(1025, 'x')), kToLoginPage);
  const std::string captured = testing::internal::GetCapturedStderr();

  const std::string client = ", client " + std::string(kClient);
  const std::vector<std::string> expected = {
      "qornisapi: login opened: " + Whose() + client,
      "qornisapi: login refused: " + Whose() + client + ": wrong user or password",
      "qornisapi: login refused: user \"" + Db().User() + "\", data source \"nirgends\"" + client +
          ": data source not known",
      "qornisapi: login opened: " + Whose() + client,  // the entry as the names file spells it
      "qornisapi: logout: " + Whose() + client,
      "qornisapi: login refused: " + Whose() + ", client none: a field too long",
  };
  EXPECT_EQ(LoginLines(captured), expected) << captured;
  ExpectNoSecretIn(captured, {Db().Password(), SessionId(session)});
}

// Two failures per second here.
TEST_P(LoginLog, ALockoutsStartAndEndAreLoggedForTheAddress) {
  Serve([](operationen::LoginSettings& login) {
    login.failure_limit = 2;
    login.failure_window = 1s;
  });
  Client guesser{"", "198.51.100.23", false};
  testing::internal::CaptureStderr();
  EXPECT_EQ(LogIn(guesser, "falsch-1"), kToLoginPage);
  EXPECT_EQ(LogIn(guesser, "falsch-2"), kToLoginPage);
  EXPECT_EQ(LogIn(guesser, Db().Password()), kToLoginPage);
  std::this_thread::sleep_for(1100ms);
  EXPECT_EQ(LogIn(guesser, Db().Password()), kToStartPage);
  const std::string captured = testing::internal::GetCapturedStderr();

  const std::string client = ", client 198.51.100.23";
  const std::vector<std::string> expected = {
      "qornisapi: login refused: " + Whose() + client + ": wrong user or password",
      "qornisapi: login refused: " + Whose() + client + ": wrong user or password",
      "qornisapi: lockout of client 198.51.100.23 started after 2 failed logins: its logins are refused untried "
      "until 1 s after its first failure",
      "qornisapi: login refused: " + Whose() + client + ": locked out",
      "qornisapi: lockout of client 198.51.100.23 ended",
      "qornisapi: login opened: " + Whose() + client,
  };
  EXPECT_EQ(LoginLines(captured), expected) << captured;
  ExpectNoSecretIn(captured, {Db().Password(), "falsch-1", "falsch-2"});
}

// A user name is the login page's text: whatever it holds stays on its line, cut to its bound.
TEST_P(LoginLog, AUserNameCannotForgeALine) {
  Client browser{"", std::string(kClient), false};
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      LogIn(browser, Db().DataSource(), "x\"\r\nqornisapi: login opened: user \"admin\"", "egal"),
      kToLoginPage);
  EXPECT_EQ(LogIn(browser, Db().DataSource(), std::string(1000, 'n') + "\n", "egal"), kToLoginPage);
  const std::string captured = testing::internal::GetCapturedStderr();

  const std::string rest = "\", data source \"" + Db().DataSource() + "\", client " +
                           std::string(kClient) + ": wrong user or password";
  const std::vector<std::string> expected = {
      "qornisapi: login refused: user \"x\\x22\\x0D\\x0Aqornisapi: login opened: user \\x22admin\\x22" +
          rest,
      "qornisapi: login refused: user \"" + std::string(64, 'n') + "..." + rest,
  };
  EXPECT_EQ(LoginLines(captured), expected) << captured;
}

INSTANTIATE_TEST_SUITE_P(BothBackends, LoginLog,
                         testing::ValuesIn(InBothScopes({Backend::Sqlite, Backend::Postgres})),
                         PageParamName{});

// A session of browser scope ends by its idle time or its lifetime, found so
// at its browser's next page.
using SessionLog = LoginLog;

TEST_P(SessionLog, ASessionEndedByIdleTimeOrLifetimeIsLogged) {
  Client idle{"", std::string(kClient), false}, busy{"", std::string(kClient), false};
  Serve([](operationen::LoginSettings& login) { login.session_idle = 1s; });
  ASSERT_EQ(LogIn(idle, Db().Password()), kToStartPage);
  const std::string idle_session = idle.cookie;
  testing::internal::CaptureStderr();
  std::this_thread::sleep_for(1100ms);
  EXPECT_EQ(Planet(idle), Page("Planet suchen", kLoggedOut));
  Serve([](operationen::LoginSettings& login) { login.session_lifetime = 1s; });
  ASSERT_EQ(LogIn(busy, Db().Password()), kToStartPage);
  const std::string busy_session = busy.cookie;
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(400ms);
    Planet(busy);
  }
  EXPECT_EQ(Planet(busy), Page("Planet suchen", kLoggedOut));
  const std::string captured = testing::internal::GetCapturedStderr();

  const std::vector<std::string> expected = {
      "qornisapi: session ended by idle time: " + Whose(),
      "qornisapi: login opened: " + Whose() + ", client " + std::string(kClient),
      "qornisapi: session ended by lifetime: " + Whose(),
  };
  EXPECT_EQ(LoginLines(captured), expected) << captured;
  ExpectNoSecretIn(captured, {Db().Password(), SessionId(idle_session), SessionId(busy_session)});
}

INSTANTIATE_TEST_SUITE_P(
    BothBackends, SessionLog,
    testing::Values(PageParam{Backend::Sqlite, operationen::LoginScope::Browser},
                    PageParam{Backend::Postgres, operationen::LoginScope::Browser}),
    PageParamName{});

// The text of a line from outside, byte by byte.
TEST(LoggedText, WritesPrintableAsciiAndEscapesEveryOtherByteAndCutsAtItsBound) {
  using operationen::login_log::LoggedText;
  const struct {
    std::string text, logged;
  } cases[] = {
      {"archivar", "archivar"},
      {"", ""},
      {"a b~", "a b~"},
      {"zwei\nZeilen", "zwei\\x0AZeilen"},
      {"\r\t\x1B[2J", "\\x0D\\x09\\x1B[2J"},
      {"\"q\" \\", "\\x22q\\x22 \\x5C"},
      {"M\xE4rz\x7F\x9B", "M\\xE4rz\\x7F\\x9B"},
      {std::string("a\0b", 3), "a\\x00b"},
      {std::string(64, 'u'), std::string(64, 'u')},
      {std::string(65, 'u'), std::string(64, 'u') + "..."},
      {std::string(63, 'u') + "\n\n", std::string(63, 'u') + "\\x0A..."},
  };
  for (const auto& c : cases) EXPECT_EQ(LoggedText(c.text), c.logged) << c.text;
}

}  // namespace
}  // namespace qorn_test::pages
