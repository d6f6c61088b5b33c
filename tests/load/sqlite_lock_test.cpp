// The SQLite catalogue locked by an outside writer for longer than the
// database client's busy timeout, while the host serves: every save waits the
// timeout out and answers "not saved", reads go on, nothing is half written,
// and once the lock goes the same host saves again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <thread>

#include "archive_host.h"
#include "catalogue.h"

namespace load_test {
namespace {

using Clock = std::chrono::steady_clock;
using qorn_test::Backend;
using qorn_test::Catalogue;

// The database client waits this long for a lock before a statement fails
// (busy_timeout_ms of its SQLite backend); every page under the lock waits it out.
constexpr auto client_busy_timeout = std::chrono::milliseconds(5000);
// After the lock goes, a failed login is remembered for three seconds.
constexpr auto recovery_deadline = std::chrono::seconds(20);

const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";
const std::string kNotSaved = "<BIG>Eintrag konnte nicht gespeichert werden</BIG>";

struct Sqlite3Close {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};

// Another program holding the catalogue file: a connection of its own that
// runs LOCKING (a few statements) and keeps what they take until it goes.
class OutsideLock {
 public:
  OutsideLock(const std::string& path, const std::string& locking) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    char* error = nullptr;
    if (sqlite3_exec(raw, locking.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("cannot lock " + path + ": " + why);
    }
  }
  // Rolls back whatever it began; closing ends every lock.
  ~OutsideLock() noexcept { sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr); }
  OutsideLock(const OutsideLock&) = delete;
  OutsideLock& operator=(const OutsideLock&) = delete;

 private:
  std::unique_ptr<sqlite3, Sqlite3Close> db_;
};

// A writer in the middle of a long transaction. The database client opens
// catalogues in WAL mode, so readers go past a writer's lock and only the saves
// wait and fail; a lock on the whole file cannot be had while the host keeps
// its pooled connections open, as it always does.
constexpr const char* kWritersLock =
    "BEGIN EXCLUSIVE; UPDATE planeten SET klima = klima WHERE planet_id = 1";

// One request of each kind, the saves naming rows so a half-written save would show.
struct Probe {
  const char* method;
  const char* kommando;
  const char* title;
  Fields fields;
  const char* marker;  // on a read page with content
  bool saving;
};

std::vector<Probe> Probes() {
  return {
      {"POST", "PlanetSuchen", "Planet suchen", {{"Suchparameter", "Velmora"}}, "Velmora", false},
      {"GET", "PersonSuchenAuswaehlen", "Person suchen", {{"Nummer", "8"}}, "Kaelis", false},
      {"POST",
       "PlanetHinzufuegenSpeichern",
       "Planet hinzuf&uuml;gen",
       {{"BezeichnungFeld", "Sperrwelt"}},
       "",
       true},
      {"POST",
       "PersonHinzufuegenSpeichern",
       "Person hinzuf&uuml;gen",
       {{"NameFeld", "Sperrling"}},
       "",
       true},
      {"POST",
       "PlanetAendernSpeichern",
       "Planet &auml;ndern",
       {{"NummerFeld", "12"}, {"BezeichnungFeld", "Gesperrt"}},
       "",
       true},
      {"POST",
       "PersonAendernSpeichern",
       "Person &auml;ndern",
       {{"NummerFeld", "36"},
        {"NameFeld", "Gesperrt"},
        {"GeschwisterFeldVersteckt", " 35"},
        {"EhepartnerFeld", "35"}},
       "",
       true},
  };
}

// Everything the probes could have written, as one comparable text.
std::string Snapshot(Catalogue& db) {
  std::string text;
  for (const char* sql : {"SELECT count(*) FROM planeten", "SELECT count(*) FROM personen",
                          "SELECT count(*) FROM geschwister", "SELECT count(*) FROM ehepartner",
                          "SELECT bezeichnung FROM planeten WHERE planet_id = 12",
                          "SELECT name FROM personen WHERE person_no = 36"})
    text += db.Scalar(sql).value_or("NULL") + "|";
  return text;
}

TEST(SqliteLock, SavesFailWhileAWriterHoldsTheFileNothingIsHalfWrittenAndTheHostRecovers) {
  Catalogue db(Backend::Sqlite, qorn_test::Content::Demo);
  const std::string path = db.Location().substr(std::string_view("sqlite:").size());
  ArchiveHost host({"--workers", "8"});
  ASSERT_EQ(KindOf(Post(host.port(), LoginBody(db)).body, ""), PageKind::ToStartPage);
  const std::vector<Probe> probes = Probes();
  for (const Probe& probe : probes) {  // warm: the pool holds open connections when the lock comes
    if (probe.saving) continue;
    ASSERT_EQ(
        KindOf(Call(host.port(), probe.method, probe.kommando, probe.fields).body, probe.title),
        PageKind::WithContent);
  }
  const std::string before = Snapshot(db);

  std::vector<Answer> answers(probes.size());
  Clock::duration slowest{};
  {
    OutsideLock lock(path, kWritersLock);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < probes.size(); ++i)
      threads.emplace_back([&, i] {
        answers[i] = Call(host.port(), probes[i].method, probes[i].kommando, probes[i].fields);
      });
    for (auto& thread : threads) thread.join();
    slowest = Clock::now() - start;
  }  // the lock goes only when every page has answered

  EXPECT_GE(slowest, client_busy_timeout) << "no page waited for the lock";
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const Probe& probe = probes[i];
    const Answer& answer = answers[i];
    SCOPED_TRACE(probe.kommando);
    ASSERT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.whole);
    const PageKind kind = KindOf(answer.body, probe.title);
    EXPECT_EQ(DatabaseErrorIn(answer.body), "");
    EXPECT_EQ(kind, PageKind::WithContent) << answer.body;
    if (probe.saving) {
      EXPECT_EQ(answer.body.find(kSaved), std::string::npos) << answer.body;
      EXPECT_NE(answer.body.find(kNotSaved), std::string::npos) << answer.body;
    } else {
      EXPECT_NE(answer.body.find(probe.marker), std::string::npos) << answer.body;
    }
  }
  EXPECT_EQ(Snapshot(db), before) << "a save under the lock left something behind";

  // Without the lock the same host saves and reads again.
  const Clock::time_point give_up = Clock::now() + recovery_deadline;
  const Probe& edit = probes[4];
  while (Call(host.port(), edit.method, edit.kommando, edit.fields).body.find(kSaved) ==
         std::string::npos) {
    ASSERT_LT(Clock::now(), give_up) << "saves did not come back after the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(db.Scalar("SELECT bezeichnung FROM planeten WHERE planet_id = 12"),
            std::optional<std::string>("Gesperrt"));
  EXPECT_EQ(KindOf(Call(host.port(), probes[0].method, probes[0].kommando, probes[0].fields).body,
                   probes[0].title),
            PageKind::WithContent);
}

}  // namespace
}  // namespace load_test
