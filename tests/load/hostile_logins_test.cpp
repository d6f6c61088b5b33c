// Logins as an attacker sends them, against the running host in browser scope
// with the common limit of 1,024 descriptors: many spellings of one data
// source with a read-only account's good password, and names padded with a
// mebibyte of blanks, with a good password and with a wrong one. Meanwhile
// another user logs in and reads, over and over. Descriptors and resident
// memory of the host are counted before, during and after; they stay near
// where they began, and every one of the other user's logins and pages is
// served throughout.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "archive_host.h"
#include "catalogue.h"
#include "extension_double.h"
#include "weitere_anmeldung.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;

// The descriptor limit the attack first exhausted: the common default.
constexpr rlim_t descriptor_limit = 1024;
// The attack's own connections at once; the other user is one more.
constexpr int attackers = 4;
constexpr int workers = 8;
// Idle connections the pool keeps for one account on one data source.
constexpr long idle_per_account = 32;
// Descriptors the host may hold beyond its start after any number of logins:
// the idle and busy connections of the two accounts (two descriptors each for
// an SQLite file and its log, one for a server's socket) and the clients' sockets.
constexpr long descriptor_slack = 2 * (2 * idle_per_account + workers) + 2 * (attackers + 1);
// Resident memory the host may keep beyond its start: its allocator's caches
// of the mebibyte bodies its threads read and decoded, which it hands back
// to the system only in its own time; never anything per login.
constexpr long resident_slack_kb = 96 * 1024;
// What a second round of the same attack may add to the first: the
// allocator's caches still filling (they level off within a few hundred
// padded logins), never anything per login, which would add a mebibyte or
// more for each of the round's logins.
constexpr long second_round_slack_kb = 24 * 1024;
// What a second round may add to the first's descriptors: the pool's idle
// connections for the other user's account still filling toward their cap,
// the busy ones and the clients' sockets; never one per login, which would
// add one for each of the round's logins (150 or more).
constexpr long second_round_descriptor_slack = idle_per_account + workers + attackers + 1;
// An instrumented host keeps freed memory on purpose (the address
// sanitizer's quarantine, the thread sanitizer's history), so its resident
// memory says nothing about what a login keeps: there only descriptors count.
#if defined(QORN_ADDRESS_SANITIZED_PRODUCT) || defined(__SANITIZE_THREAD__)
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif
// How long the host may take to hand the attack's memory back.
constexpr auto settle_patience = std::chrono::seconds(15);
// The host's default body limit (isapihost --help).
constexpr std::size_t body_limit = 1048576;

// Logins of each round: the read-only account's, each with another spelling;
// with a name of a mebibyte, half of them with a wrong password.
constexpr int spellings = 300;
constexpr int padded_logins = 150;

// "qorn_sitzung=ID" out of the login answer's Set-Cookie value.
std::string CookieOf(const Answer& login) {
  return login.set_cookie.substr(0, login.set_cookie.find(';'));
}

// The data source NAME as spelling N writes it: blanks before and after, and
// letters in another case.
std::string Spelling(const std::string& name, int n) {
  std::string spelt = std::string(static_cast<std::size_t>(n % 20), ' ') + name +
                      std::string(static_cast<std::size_t>(n / 20), ' ');
  for (std::size_t i = 0; i < spelt.size(); ++i)
    if ((n >> (i % 8)) & 1)
      spelt[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(spelt[i])));
  return spelt;
}

// A login post whose data source is NAME padded with blanks ('+') up to the body limit.
std::string PaddedLoginBody(const std::string& name, const std::string& user,
                            const std::string& password) {
  const std::string tail =
      "&Nutzer=" + qorn_test::UrlEncode(user) + "&Passwort=" + qorn_test::UrlEncode(password);
  std::string body = "Kommando=Anmelden&Servername=" + qorn_test::UrlEncode(name);
  body.append(body_limit - body.size() - tail.size(), '+');
  return body + tail;
}

struct Figures {
  long descriptors = 0;
  long resident_kb = 0;
};

Figures Measure(pid_t pid) { return Figures{OpenDescriptors(pid), ResidentKilobytes(pid)}; }

class HostileLogins : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Catalogue>(GetParam(), qorn_test::Content::Demo);
    // A role name of this process's own: the cluster's roles are shared by the tests running beside
    // it.
    reader_ = std::make_unique<qorn_test::FurtherLogin>(
        *db_, "angreifer_" + std::to_string(getpid()), qorn_db::Access::ReadOnly);
    host_ = std::make_unique<ArchiveHost>(
        std::vector<std::string>{"--workers", std::to_string(workers), "--login-scope", "browser"});
    rlimit limit{};
    ASSERT_EQ(prlimit(host_->pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = std::min(limit.rlim_max, descriptor_limit);
    ASSERT_EQ(prlimit(host_->pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    // The other user's first login and page, so that what they keep counts as the start.
    Visit();
    start_ = Measure(host_->pid());
  }
  void TearDown() override {
    host_.reset();
    reader_.reset();
    db_.reset();
  }

  // The other user: a login with the right password, then a page with its cookie.
  bool Visit() {
    const Answer login = Post(host_->port(), LoginBody(*db_));
    const std::string cookie = CookieOf(login);
    if (KindOf(login.body, "") != PageKind::ToStartPage || cookie.empty())
      return Fail("login", login);
    const Answer page = Get(host_->port(), "Kommando=PersonSuchenAuswaehlen&Nummer=8", cookie);
    if (KindOf(page.body, "Person suchen") != PageKind::WithContent ||
        page.body.find("Kaelis") == std::string::npos)
      return Fail("page", page);
    return true;
  }

  bool Fail(const char* what, const Answer& answer) {
    std::lock_guard guard(lock_);
    ++failures_;
    if (shown_.size() < 5)
      shown_.push_back(std::string(what) + ": status " + std::to_string(answer.status) + " " +
                       answer.body.substr(0, 200));
    return false;
  }

  // Runs ATTACK(n) for n below COUNT on the attackers while the other user
  // visits, and samples the host's figures after each visit; twice, the
  // second round with n from COUNT on, so that what a login keeps would show
  // as growth from the first round's end to the second's.
  template <typename Attack>
  void UnderAttack(int count, Attack attack) {
    Round(0, count, attack);
    first_round_ = Settled();
    Round(count, 2 * count, attack);
  }

  template <typename Attack>
  void Round(int from, int to, Attack attack) {
    std::atomic<int> next{from};
    std::atomic<int> running{attackers};
    std::vector<std::thread> threads;
    for (int a = 0; a < attackers; ++a)
      threads.emplace_back([&] {
        for (int n = next++; n < to; n = next++) attack(n);
        --running;
      });
    const auto began = std::chrono::steady_clock::now();
    while (running.load() > 0) {
      Visit();
      ++visits_;
      const Figures now = Measure(host_->pid());
      peak_.descriptors = std::max(peak_.descriptors, now.descriptors);
      peak_.resident_kb = std::max(peak_.resident_kb, now.resident_kb);
    }
    for (auto& thread : threads) thread.join();
    attack_time_ += std::chrono::steady_clock::now() - began;
  }

  // Waits for the figures to come back near the start; the other user goes
  // on visiting meanwhile, as every page also sweeps the idle connections.
  Figures Settled() {
    const auto deadline = std::chrono::steady_clock::now() + settle_patience;
    Figures now = Measure(host_->pid());
    while (std::chrono::steady_clock::now() < deadline &&
           (now.descriptors > start_.descriptors + descriptor_slack ||
            (!instrumented && now.resident_kb > start_.resident_kb + resident_slack_kb))) {
      Visit();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      now = Measure(host_->pid());
    }
    return now;
  }

  void Report(const char* attack, const Figures& after) {
    std::cout << "[ hostile ] " << attack << " (" << qorn_test::BackendName(GetParam()) << ", "
              << std::chrono::duration_cast<std::chrono::milliseconds>(attack_time_).count()
              << " ms, " << visits_ << " visits of the other user): descriptors "
              << start_.descriptors << " before, " << peak_.descriptors << " at most during, "
              << first_round_.descriptors << " after the first round, " << after.descriptors
              << " after the second; resident " << start_.resident_kb / 1024 << " MiB before, "
              << peak_.resident_kb / 1024 << " MiB at most during, "
              << first_round_.resident_kb / 1024 << " MiB after the first round, "
              << after.resident_kb / 1024 << " MiB after the second\n";
  }

  void ExpectBounded(const Figures& after) {
    EXPECT_EQ(failures_, 0) << "the other user was refused";
    for (const std::string& shown : shown_) ADD_FAILURE() << shown;
    EXPECT_LE(peak_.descriptors, start_.descriptors + descriptor_slack);
    EXPECT_LE(after.descriptors, start_.descriptors + descriptor_slack);
    if (!instrumented) {
      EXPECT_LE(after.resident_kb, start_.resident_kb + resident_slack_kb);
      EXPECT_LE(after.resident_kb, first_round_.resident_kb + second_round_slack_kb)
          << "the logins keep memory";
    }
    EXPECT_LE(after.descriptors, first_round_.descriptors + second_round_descriptor_slack)
        << "the logins keep descriptors";
    EXPECT_TRUE(Visit()) << "the other user after the attack";
    host_->process().Stop();
    // One line per login event, each short: the attack's names are cut, its padding never goes in.
    const std::string errors = host_->process().ErrorLog();
    EXPECT_EQ(errors.find(std::string(64, ' ')), std::string::npos)
        << "the error log took in the attack's names";
    std::size_t longest = 0;
    for (std::size_t at = 0, end; at < errors.size(); at = end + 1) {
      end = std::min(errors.find('\n', at), errors.size());
      longest = std::max(longest, end - at);
    }
    EXPECT_LE(longest, 1024u) << "a line of the error log took in the attack's names";
  }

  std::unique_ptr<Catalogue> db_;
  std::unique_ptr<qorn_test::FurtherLogin> reader_;
  std::unique_ptr<ArchiveHost> host_;
  Figures start_, peak_, first_round_;
  std::chrono::steady_clock::duration attack_time_{};
  long visits_ = 0;
  std::mutex lock_;  // guards failures_ and shown_
  long failures_ = 0;
  std::vector<std::string> shown_;
};

TEST_P(HostileLogins, ManySpellingsOfOneDataSourceKeepNoMoreConnections) {
  std::atomic<int> refused{0};
  UnderAttack(spellings, [&](int n) {
    const Answer login = Post(
        host_->port(),
        qorn_test::LoginBody(Spelling(db_->DataSource(), n), reader_->User(), reader_->Password()));
    if (KindOf(login.body, "") != PageKind::ToStartPage) ++refused;
  });
  const Figures after = Settled();
  Report("spellings", after);
  EXPECT_EQ(refused.load(), 0) << "every spelling names the one data source";
  ExpectBounded(after);
}

TEST_P(HostileLogins, NamesPaddedToAMebibyteKeepNothing) {
  UnderAttack(padded_logins, [&](int n) {
    const std::string password = n % 2 == 0 ? reader_->Password() : reader_->Password() + "-falsch";
    const Answer login = Post(
        host_->port(), PaddedLoginBody(Spelling(db_->DataSource(), n), reader_->User(), password));
    if (KindOf(login.body, "") != PageKind::ToLoginPage) Fail("a padded login", login);
  });
  const Figures after = Settled();
  Report("padded names", after);
  ExpectBounded(after);
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileLogins,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         qorn_test::BackendParamName{});

}  // namespace
}  // namespace load_test
