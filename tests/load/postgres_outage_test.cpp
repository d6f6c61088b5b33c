// The PostgreSQL server stopped in the middle of a load and started again,
// with the host running throughout: while the server is down every database
// page is head and foot and no save says it saved; once it is back the same
// host serves from the database again; afterwards the host keeps no more
// sessions on the server than its pool may hold idle. The server is a cluster
// of the test's own, so the shared cluster keeps serving the other tests.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "archive_host.h"
#include "catalogue.h"
#include "pgtest.h"

namespace load_test {
namespace {

using Clock = std::chrono::steady_clock;
using qorn_test::Backend;
using qorn_test::Catalogue;

constexpr int browsers = 4;
// How long the load runs before the stop, while the server is down, and
// after the pages come back.
constexpr auto before_stop = std::chrono::seconds(1);
constexpr auto down_time = std::chrono::seconds(2);
constexpr auto after_return = std::chrono::seconds(1);
// The server may take a while to accept logins again, and the database client
// remembers a failed setting for three seconds.
constexpr auto recovery_deadline = std::chrono::seconds(30);
// The idle connections the database client keeps per connection setting.
constexpr long pool_idle_bound = 8;

// The beginning of each answer kept for the report: the load makes tens of
// thousands of answers while the server is down, each refused in a moment.
constexpr std::size_t kept_body_bytes = 400;

const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";

// One number from the cluster, asked as its superuser on a fresh session.
long long AskCluster(const pgtest::Cluster& cluster, const std::string& database,
                     const std::string& sql, const std::string& value) {
  const char* keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
  const char* values[] = {
      cluster.socket_dir().c_str(),    cluster.port().c_str(), cluster.superuser().c_str(),
      cluster.superpassword().c_str(), database.c_str(),       nullptr};
  pgtest::Connection session(PQconnectdbParams(keywords, values, 0));
  if (PQstatus(session.get()) != CONNECTION_OK)
    throw std::runtime_error(PQerrorMessage(session.get()));
  const char* parameter = value.c_str();
  pgtest::Result result(
      PQexecParams(session.get(), sql.c_str(), 1, nullptr, &parameter, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error(PQerrorMessage(session.get()));
  return std::atoll(PQgetvalue(result.get(), 0, 0));
}

struct Outcome {
  Clock::time_point start, end;
  bool saving = false;
  bool saved = false;  // the page says the entry was saved
  Answer answer;
  PageKind kind = PageKind::Broken;
  std::string what;
};

TEST(PostgresOutage, HeadAndFootWhileTheServerIsDownAndDatabasePagesOnceItIsBack) {
  http_test::ScratchFolder folder;
  // Searchable, so that the server's own user reaches the cluster folder inside.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const std::string cluster_dir = folder.path() + "/cluster";
  pgtest::OwnCluster server(cluster_dir);
  std::unique_ptr<Catalogue> db = CatalogueOn(cluster_dir);
  const std::string location = db->Location();
  const std::string database = location.substr(location.rfind('/') + 1);
  ArchiveHost host({"--workers", "8"});
  ASSERT_EQ(KindOf(Post(host.port(), LoginBody(*db)).body, ""), PageKind::ToStartPage);

  std::mutex outcomes_lock;  // guards outcomes
  std::vector<Outcome> outcomes;
  std::atomic<bool> stop{false};
  std::atomic<int> added{0};
  std::vector<std::thread> threads;
  for (int b = 0; b < browsers; ++b)
    threads.emplace_back([&, b] {
      for (int n = 0; !stop; ++n) {
        Outcome o;
        o.start = Clock::now();
        switch ((b + n) % 4) {
          case 0:
            o.what = "PlanetSuchen";
            o.answer = Call(host.port(), "POST", "PlanetSuchen", {{"Suchparameter", "Velmora"}});
            o.kind = KindOf(o.answer.body, "Planet suchen");
            break;
          case 1:
            o.what = "PersonSuchenAuswaehlen";
            o.answer = Call(host.port(), "GET", "PersonSuchenAuswaehlen", {{"Nummer", "8"}});
            o.kind = KindOf(o.answer.body, "Person suchen");
            break;
          case 2: {
            o.what = "PlanetHinzufuegenSpeichern";
            o.saving = true;
            o.answer = Call(host.port(), "POST", "PlanetHinzufuegenSpeichern",
                            {{"BezeichnungFeld",
                              "Ausfallwelt-" + std::to_string(b) + "-" + std::to_string(n)}});
            o.kind = KindOf(o.answer.body, "Planet hinzuf&uuml;gen");
            break;
          }
          default:
            o.what = "PlanetAendernSpeichern";
            o.saving = true;
            o.answer = Call(host.port(), "POST", "PlanetAendernSpeichern",
                            {{"NummerFeld", "12"},
                             {"BezeichnungFeld", "Zhal-Benu"},
                             {"KlimaFeld", "Treibhaus"}});
            o.kind = KindOf(o.answer.body, "Planet &auml;ndern");
            break;
        }
        o.end = Clock::now();
        o.saved = o.answer.body.find(kSaved) != std::string::npos;
        if (o.saved && o.what == "PlanetHinzufuegenSpeichern") ++added;
        o.answer.body.resize(
            std::min(o.answer.body.size(), kept_body_bytes));  // enough to show what it was
        std::lock_guard guard(outcomes_lock);
        outcomes.push_back(std::move(o));
      }
    });

  // However the test leaves this scope (a failed assertion, a server that
  // will not start again), the browsers stop and are joined first.
  struct StopAndJoin {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~StopAndJoin() {
      stop = true;
      for (auto& thread : threads)
        if (thread.joinable()) thread.join();
    }
  } stop_and_join{stop, threads};

  std::this_thread::sleep_for(before_stop);
  server.Pause();
  const Clock::time_point down = Clock::now();
  std::this_thread::sleep_for(down_time);
  // The health page says the database did not answer, not the host.
  const Answer health_while_down = Send(host.port(), "GET /healthz HTTP/1.0\r\n\r\n");
  const Clock::time_point resuming = Clock::now();
  server.Resume();
  Clock::time_point back = Clock::now();
  const Clock::time_point give_up = back + recovery_deadline;
  while (KindOf(Call(host.port(), "POST", "PlanetSuchen", {{"Suchparameter", "Velmora"}}).body,
                "Planet suchen") != PageKind::WithContent) {
    ASSERT_LT(Clock::now(), give_up) << "the pages did not come back from the database";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    back = Clock::now();
  }
  std::this_thread::sleep_for(after_return);
  stop = true;
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(health_while_down.status, 503);
  EXPECT_EQ(health_while_down.body,
            "serving\n/qornarchiv/qornisapi.dll: the database did not answer\n");
  const Answer health_after = Send(host.port(), "GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(health_after.status, 200);
  EXPECT_EQ(health_after.body, "serving\n/qornarchiv/qornisapi.dll: the database answered\n");
  // The error stream says so once per change (a fault of another kind is a
  // change too), not once for each of the thousands of failed requests.
  const std::string errors = host.process().ErrorLog();
  const std::string source = "qornisapi: data source " + db->DataSource();
  int fails = 0, answers = 0;
  for (auto at = errors.find(source + " fails: "); at != std::string::npos;
       at = errors.find(source + " fails: ", at + 1))
    ++fails;
  for (auto at = errors.find(source + " answers again"); at != std::string::npos;
       at = errors.find(source + " answers again", at + 1))
    ++answers;
  EXPECT_GE(fails, 1) << errors;
  EXPECT_LE(fails, 3) << errors;
  EXPECT_EQ(answers, 1) << errors;
  EXPECT_EQ(errors.find(db->Password()), std::string::npos);

  long while_down = 0, after = 0;
  for (const Outcome& o : outcomes) {
    ASSERT_EQ(o.answer.status, 200) << o.what;
    ASSERT_TRUE(o.answer.whole) << o.what;
    ASSERT_TRUE(o.kind == PageKind::HeadAndFoot || o.kind == PageKind::WithContent)
        << o.what << ": " << NameOf(o.kind) << "\n"
        << o.answer.body;
    if (o.start > down && o.end < resuming) {
      ++while_down;
      EXPECT_EQ(o.kind, PageKind::HeadAndFoot) << o.what << " while the server was down:\n"
                                               << o.answer.body;
      EXPECT_FALSE(o.saved) << o.what << " while the server was down";
    }
    if (o.start > back) {
      ++after;
      EXPECT_EQ(o.kind, PageKind::WithContent) << o.what << " after the server came back";
      if (o.saving) {
        EXPECT_TRUE(o.saved) << o.what << ": " << o.answer.body;
      }
    }
  }
  std::cout << "[ outage  ] " << outcomes.size() << " answers, " << while_down << " while down, "
            << after << " after the return, " << added << " planets added\n";
  EXPECT_GT(while_down, 0);
  EXPECT_GT(after, 0);

  // Every add that said it saved left its row, and no other add did.
  EXPECT_EQ(AskCluster(server.cluster(), database,
                       "SELECT count(*) FROM planeten WHERE bezeichnung LIKE $1", "Ausfallwelt-%"),
            added.load());
  // The host still runs and holds no more sessions than its pool keeps idle.
  const long long sessions =
      AskCluster(server.cluster(), "postgres",
                 "SELECT count(*) FROM pg_stat_activity WHERE usename = $1", db->User());
  std::cout << "[ outage  ] " << sessions << " sessions of the login role left on the server\n";
  EXPECT_GT(sessions, 0);
  EXPECT_LE(sessions, pool_idle_bound);
  EXPECT_EQ(KindOf(Call(host.port(), "GET", "PersonSuchenAuswaehlen", {{"Nummer", "8"}}).body,
                   "Person suchen"),
            PageKind::WithContent);
}

}  // namespace
}  // namespace load_test
