// The host's health page with the real extension: before any login, after a
// login that reached the catalogue, after one whose catalogue does not answer
// (503, and one line on the error stream however often it is tried), and
// after a statement on the good catalogue ran again. And the page finding
// out for itself: a PostgreSQL server stopped and started again, with only
// the health page asked meanwhile, in either login scope.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "archive_host.h"
#include "catalogue.h"
#include "host_process.h"
#include "pgtest.h"
#include "raw_client.h"

namespace load_test {
namespace {

TEST(Health, SaysWhetherTheHostServesAndWhetherTheLastDatabaseContactWorked) {
  qorn_test::Catalogue catalogue(qorn_test::Backend::Sqlite);
  http_test::ScratchFolder folder;
  folder.Write("kaputt.db", std::string(4096, 'x'));  // a file that is no database
  const std::string names =
      folder.Write("datenquellen", "gut = " + catalogue.Location() +
                                       "\nkaputt = sqlite:" + folder.path() + "/kaputt.db\n");
  http_test::HostProcess host({"--extension",
                               "/qornarchiv/qornisapi.dll=" + http_test::RealExtensionPath(),
                               "--datasources", names});
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string line = "/qornarchiv/qornisapi.dll: ";

  Answer answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.whole);
  EXPECT_EQ(answer.body, "serving\n" + line + "no database contact yet\n");

  ASSERT_EQ(KindOf(Post(host.port(), LoginBody(catalogue, "gut")).body, ""), PageKind::ToStartPage);
  answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "serving\n" + line + "the database answered\n");

  Post(host.port(), LoginBody(catalogue, "kaputt"));
  Post(host.port(), LoginBody(catalogue, "kaputt"));
  answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.body, "serving\n" + line + "the database did not answer\n");
  const std::string errors = host.ErrorLog();
  EXPECT_EQ(Count(errors, "qornisapi: data source kaputt fails: "), 1) << errors;
  EXPECT_EQ(errors.find(catalogue.Password()), std::string::npos);
  EXPECT_EQ(errors.find(folder.path()), std::string::npos) << "the line names no location";

  // The login takes the pooled connection again; the search's statement is
  // the contact that shows the database answers.
  ASSERT_EQ(KindOf(Post(host.port(), LoginBody(catalogue, "gut")).body, ""), PageKind::ToStartPage);
  ASSERT_EQ(KindOf(Call(host.port(), "POST", "PlanetSuchen", {{"Suchparameter", "x"}}).body,
                   "Planet suchen"),
            PageKind::WithContent);
  answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "serving\n" + line + "the database answered\n");

  const std::string head = http_test::Exchange(host.port(), "HEAD /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(http_test::StatusOf(head), 200);
  EXPECT_EQ(http_test::BodyOf(head), "");
  EXPECT_EQ(http_test::StatusOf(http_test::Exchange(host.port(), "POST /healthz HTTP/1.0\r\n\r\n")),
            405);
}

using Clock = std::chrono::steady_clock;

// How often the host tries a failed database again (database_probe.h), and
// what one try may take at most: the database client's connect timeout.
constexpr auto probe_interval = std::chrono::seconds(5);
constexpr auto probe_timeout = std::chrono::seconds(5);

const std::string kHealth = "GET /healthz HTTP/1.0\r\n\r\n";
const std::string kAnswered = "serving\n/qornarchiv/qornisapi.dll: the database answered\n";
const std::string kNotAnswered =
    "serving\n/qornarchiv/qornisapi.dll: the database did not answer\n";

// The cookie a login's answer sets, as the browser sends it back.
std::string CookieOf(const Answer& login) {
  return login.set_cookie.substr(0, login.set_cookie.find(';'));
}

TEST(Health, TurnsHealthyAgainWhenAStoppedServerIsBackWithoutAnyPage) {
  http_test::ScratchFolder folder;
  // Searchable, so that the server's own user reaches the cluster folder inside.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const std::string cluster_dir = folder.path() + "/cluster";
  pgtest::OwnCluster server(cluster_dir);
  std::unique_ptr<qorn_test::Catalogue> db = CatalogueOn(cluster_dir);
  // One host of each login scope: the process's login, and a browser's session.
  ArchiveHost process_scope;
  ArchiveHost browser_scope({"--login-scope", "browser"});
  ASSERT_EQ(KindOf(Post(process_scope.port(), LoginBody(*db)).body, ""), PageKind::ToStartPage);
  const Answer login = Post(browser_scope.port(), LoginBody(*db));
  ASSERT_EQ(KindOf(login.body, ""), PageKind::ToStartPage);
  const std::string cookie = CookieOf(login);
  ASSERT_FALSE(cookie.empty());
  const std::string search = Encoded("PlanetSuchen", {{"Suchparameter", "Velmora"}});
  for (ArchiveHost* host : {&process_scope, &browser_scope})
    EXPECT_EQ(Send(host->port(), kHealth).body, kAnswered);

  server.Pause();
  // One page each meets the stopped server; from then on only /healthz is asked.
  EXPECT_EQ(KindOf(Post(process_scope.port(), search).body, "Planet suchen"),
            PageKind::HeadAndFoot);
  EXPECT_EQ(KindOf(Post(browser_scope.port(), search, cookie).body, "Planet suchen"),
            PageKind::HeadAndFoot);
  for (ArchiveHost* host : {&process_scope, &browser_scope}) {
    const Answer down = Send(host->port(), kHealth);
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, kNotAnswered);
  }
  // The probes while the server is down find it down.
  std::this_thread::sleep_for(probe_interval + std::chrono::seconds(1));
  for (ArchiveHost* host : {&process_scope, &browser_scope})
    EXPECT_EQ(Send(host->port(), kHealth).status, 503);

  server.Resume();
  const Clock::time_point back = Clock::now();
  const Clock::time_point give_up = back + 2 * (probe_interval + probe_timeout);
  for (ArchiveHost* host : {&process_scope, &browser_scope}) {
    Answer health = Send(host->port(), kHealth);
    while (health.status != 200 && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      health = Send(host->port(), kHealth);
    }
    EXPECT_EQ(health.status, 200) << "no turn back to healthy without a page";
    EXPECT_EQ(health.body, kAnswered);
    std::cout << "[ health  ] " << health.status << " "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back).count()
              << " ms after the server was back\n";
  }
  // Only the health page was asked after the stop's one page per host.
  for (ArchiveHost* host : {&process_scope, &browser_scope}) {
    const std::string log = host->process().AccessLog();
    EXPECT_EQ(Count(log, "POST /qornarchiv/qornisapi.dll"), 2) << log;
    EXPECT_EQ(host->process().ErrorLog().find(db->Password()), std::string::npos);
  }
}

TEST(Health, AHostWithoutAnExtensionThatReportsSaysOnlyThatItServes) {
  http_test::ScratchFolder folder;
  http_test::HostProcess host({"--site", http_test::MakeTestSite(folder)});
  const Answer answer = Send(host.port(), "GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "serving\n");
}

}  // namespace
}  // namespace load_test
