// Several browsers at once in browser scope (isapihost --login-scope browser),
// on SQLite and on PostgreSQL: each logs in with a cookie of its own and
// reads; meanwhile one logs out and in again, over and over, one keeps
// sending a wrong password, and a stranger without a cookie asks too. No
// browser's pages may depend on another's login: every read of a logged-in
// browser shows its record, the stranger and an ended cookie get the page
// that says nobody is logged in.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>

#include "archive_host.h"
#include "catalogue.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;

constexpr int browsers = 8;
constexpr int visits_per_browser = 150;
constexpr int relogin_every = 10;        // browser 0 logs out and in again
constexpr int wrong_password_every = 7;  // browser 1 types a wrong password
constexpr int stranger_every = 20;       // browser 2 also asks without a cookie
constexpr std::size_t failures_shown = 10;

struct Read {
  std::string_view method, kommando, title;
  Fields fields;
  std::string marker;
};

const std::vector<Read>& Reads() {
  static const std::vector<Read> reads = {
      {"GET", "PersonSuchenAuswaehlen", "Person suchen", {{"Nummer", "8"}}, "Kaelis"},
      {"GET", "PlanetSuchenAuswaehlen", "Planet suchen", {{"Nummer", "6"}}, "M\xE4renfeld"},
      {"POST", "SchiffSuchen", "Raumschiff suchen", {{"Suchparameter", "Seefalke"}}, "Seefalke II"},
      {"GET", "RasseSuchenAuswaehlen", "Rasse suchen", {{"Nummer", "3"}}, "\xD6karer"},
  };
  return reads;
}

// "qorn_sitzung=ID" out of the login answer's Set-Cookie value.
std::string CookieOf(const Answer& login) {
  return login.set_cookie.substr(0, login.set_cookie.find(';'));
}

struct Failures {
  std::mutex lock;  // guards shown and count
  std::vector<std::string> shown;
  long count = 0;
  std::atomic<long> reads{0};  // reads answered with the record
  void Add(const std::string& what) {
    std::lock_guard guard(lock);
    ++count;
    if (shown.size() < failures_shown) shown.push_back(what);
  }
};

class BrowserScopeLoad : public testing::TestWithParam<Backend> {
 protected:
  Answer LogIn(const std::string& password, std::string_view cookie = {}) {
    return Post(host_->port(),
                Encoded("Anmelden", {{"Servername", db_->DataSource()},
                                     {"Nutzer", db_->User()},
                                     {"Passwort", password}}),
                cookie);
  }
  Answer Visit(const Read& read, std::string_view cookie) {
    const std::string parameters = Encoded(read.kommando, read.fields);
    return read.method == "GET" ? Get(host_->port(), parameters, cookie)
                                : Post(host_->port(), parameters, cookie);
  }

  void Browse(int b, Failures& failures) {
    const std::string who = "browser " + std::to_string(b) + ": ";
    Answer login = LogIn(db_->Password());
    std::string cookie = CookieOf(login);
    if (KindOf(login.body, "") != PageKind::ToStartPage || cookie.empty())
      return failures.Add(who + "login: " + login.body);
    for (int n = 0; n < visits_per_browser; ++n) {
      const std::string at = who + "visit " + std::to_string(n) + ": ";
      if (b == 0 && n % relogin_every == relogin_every - 1) {
        const Answer out = Get(host_->port(), "Kommando=Abmelden", cookie);
        if (KindOf(out.body, "") != PageKind::ToLoginPage) failures.Add(at + "logout: " + out.body);
        const Answer ended = Visit(Reads()[0], cookie);
        if (KindOf(ended.body, Reads()[0].title) != PageKind::LoggedOut)
          failures.Add(at + "the ended cookie was served");
        login = LogIn(db_->Password(), cookie);
        cookie = CookieOf(login);
        if (KindOf(login.body, "") != PageKind::ToStartPage || cookie.empty())
          return failures.Add(at + "login again: " + login.body);
      }
      if (b == 1 && n % wrong_password_every == 0) {
        const Answer wrong = LogIn(db_->Password() + "-falsch", cookie);
        if (KindOf(wrong.body, "") != PageKind::ToLoginPage || !wrong.set_cookie.empty())
          failures.Add(at + "wrong password: " + wrong.set_cookie + " " + wrong.body);
      }
      if (b == 2 && n % stranger_every == 0) {
        const Answer stranger = Visit(Reads()[1], {});
        if (KindOf(stranger.body, Reads()[1].title) != PageKind::LoggedOut)
          failures.Add(at + "a browser without a cookie was served");
      }
      const Read& read = Reads()[static_cast<std::size_t>(b + n) % Reads().size()];
      const Answer answer = Visit(read, cookie);
      if (answer.status != 200 || !answer.whole) {
        failures.Add(at + std::string(read.kommando) + ": status " + std::to_string(answer.status));
      } else if (KindOf(answer.body, read.title) != PageKind::WithContent ||
                 answer.body.find(read.marker) == std::string::npos) {
        failures.Add(at + std::string(read.kommando) + ": " +
                     NameOf(KindOf(answer.body, read.title)));
      } else {
        ++failures.reads;
      }
    }
  }

  std::unique_ptr<Catalogue> db_;
  std::unique_ptr<ArchiveHost> host_;
};

TEST_P(BrowserScopeLoad, EachBrowserIsServedWithItsOwnLoginWhateverTheOthersDo) {
  db_ = std::make_unique<Catalogue>(GetParam(), qorn_test::Content::Demo);
  host_ = std::make_unique<ArchiveHost>(
      std::vector<std::string>{"--workers", "8", "--login-scope", "browser"});
  Failures failures;
  std::vector<std::thread> threads;
  for (int b = 0; b < browsers; ++b) threads.emplace_back([&, b] { Browse(b, failures); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.count, 0);
  for (const std::string& failure : failures.shown) ADD_FAILURE() << failure;
  EXPECT_EQ(failures.reads.load(), browsers * visits_per_browser);
  std::cout << "[ load    ] " << failures.reads.load()
            << " reads, each with its browser's own login\n";
  // The host's error log holds one line per login and logout, and nothing secret.
  host_->process().Stop();
  const std::string errors = host_->process().ErrorLog();
  const std::string whose =
      "user \"" + db_->User() + "\", data source \"" + db_->DataSource() + "\", client 127.0.0.1";
  const int relogins = visits_per_browser / relogin_every;
  EXPECT_EQ(Count(errors, "qornisapi: login opened: " + whose + "\n"), browsers + relogins)
      << errors;
  EXPECT_EQ(Count(errors, "qornisapi: logout: " + whose + "\n"), relogins) << errors;
  EXPECT_EQ(Count(errors, "qornisapi: login refused: " + whose + ": wrong user or password\n"),
            (visits_per_browser + wrong_password_every - 1) / wrong_password_every)
      << errors;
  EXPECT_EQ(errors.find(db_->Password()), std::string::npos);
  EXPECT_EQ(errors.find("qorn_sitzung"), std::string::npos);
  host_.reset();
  db_.reset();
}

INSTANTIATE_TEST_SUITE_P(Backends, BrowserScopeLoad,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         qorn_test::BackendParamName{});

}  // namespace
}  // namespace load_test
