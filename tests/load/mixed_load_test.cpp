// Several browsers at once against the running archive, on SQLite and on
// PostgreSQL: reads of every kind, person and planet adds and edits, logins,
// and in a second round logouts. Every answer is a whole page, every add that
// says it saved left exactly one row, and the adds got consecutive numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "added_records.h"
#include "archive_host.h"
#include "catalogue.h"
#include "site_map.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;
using qorn_test::PersonFields;
using qorn_test::PlanetFields;

// Enough browsers to keep the host's workers and the new-number lock busy,
// few enough for two cores; the rounds stay well under a minute there.
constexpr int browsers = 8;
constexpr int visits_per_browser = 300;
constexpr int visits_with_logouts = 120;
// One browser logs out (and in again at once) on every this many visits.
constexpr int logout_every = 8;
// Failures reported in full; the rest are only counted.
constexpr std::size_t failures_shown = 10;

const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";
const std::string kNotSaved = "<BIG>Eintrag konnte nicht gespeichert werden</BIG>";

// One visit: a command with its fields and what its page must show.
struct Visit {
  std::string_view method;
  std::string_view kommando;
  std::string_view title;
  Fields fields;
  std::string marker;  // a text of the page with content; empty: a page of head and foot
};

// The reading visits: every read command and every page without database.
std::vector<Visit> Reads() {
  return {
      {"POST", "PersonSuchen", "Person suchen", {{"Suchparameter", "Haldmark"}}, "Haldmark"},
      {"GET", "PersonSuchenAuswaehlen", "Person suchen", {{"Nummer", "8"}}, "Kaelis"},
      {"POST", "PersonAendern", "Person &auml;ndern", {{"Suchparameter", "Ssarkath"}}, "Ssarkath"},
      {"GET", "PersonAendernAuswaehlen", "Person &auml;ndern", {{"Nummer", "3"}}, "Tarek"},
      {"POST", "PersonHinzufuegen", "Person hinzuf&uuml;gen", {}, "PersonHinzufuegenSpeichern"},
      {"POST", "PlanetSuchen", "Planet suchen", {{"Suchparameter", "Velmora"}}, "Velmora"},
      {"GET", "PlanetSuchenAuswaehlen", "Planet suchen", {{"Nummer", "6"}}, "M\xE4renfeld"},
      {"POST", "PlanetAendern", "Planet &auml;ndern", {{"Suchparameter", "Drakhul"}}, "Drakhul"},
      {"GET", "PlanetAendernAuswaehlen", "Planet &auml;ndern", {{"Nummer", "4"}}, "Drakhul"},
      {"POST", "PlanetHinzufuegen", "Planet hinzuf&uuml;gen", {}, "PlanetHinzufuegenSpeichern"},
      {"POST", "RasseSuchen", "Rasse suchen", {{"Suchparameter", "Thessari"}}, "Thessari"},
      {"GET", "RasseSuchenAuswaehlen", "Rasse suchen", {{"Nummer", "3"}}, "\xD6karer"},
      {"POST", "RasseAendern", "Rasse &auml;ndern", {}, ""},
      {"POST", "RasseHinzufuegen", "Rasse hinzuf&uuml;gen", {}, ""},
      {"POST", "SchiffSuchen", "Raumschiff suchen", {{"Suchparameter", "Seefalke"}}, "Seefalke II"},
      {"GET", "SchiffSuchenAuswaehlen", "Raumschiff suchen", {{"Nummer", "3"}}, "Nachtschwalbe"},
      {"POST", "SchiffAendern", "Raumschiff &auml;ndern", {}, ""},
      {"POST", "SchiffHinzufuegen", "Raumschiff hinzuf&uuml;gen", {}, ""},
  };
}

// What one round of visits produced.
struct Tally {
  std::mutex lock;  // guards everything below
  std::set<std::string> saved_persons, saved_planets, saved_remarks;
  std::vector<std::string> failures;
  long answers = 0, head_and_foot = 0, failure_count = 0;

  void Fail(const std::string& what) {
    std::lock_guard guard(lock);
    ++failure_count;
    if (failures.size() < failures_shown) failures.push_back(what);
  }
};

class MixedLoad : public testing::TestWithParam<Backend> {
 protected:
  // One visit by browser B, the Nth of its round: a read most of the time,
  // and in turn a person add, a planet add, a person edit, a planet edit and
  // a login with the right account.
  void VisitOnce(int b, int n, bool logouts_running, Tally& tally) {
    static const std::vector<Visit> reads = Reads();
    const std::string tag =
        std::to_string(round_) + "-" + std::to_string(b) + "-" + std::to_string(n);
    Visit visit;
    enum class Kind { Read, PersonAdd, PlanetAdd, PersonEdit, PlanetEdit, Login } kind = Kind::Read;
    switch (n % 9) {
      case 1: kind = Kind::PersonAdd; break;
      case 3: kind = Kind::PlanetAdd; break;
      case 5: kind = Kind::PersonEdit; break;
      case 6: kind = Kind::PlanetEdit; break;
      case 7: kind = Kind::Login; break;
      default: break;
    }
    switch (kind) {
      case Kind::Read: visit = reads[static_cast<std::size_t>(b * 7 + n) % reads.size()]; break;
      case Kind::PersonAdd:
        visit = {"POST", "PersonHinzufuegenSpeichern", "Person hinzuf&uuml;gen",
                 PersonFields("", "Lastlauf-" + tag, ""), kSaved};
        break;
      case Kind::PlanetAdd:
        visit = {"POST", "PlanetHinzufuegenSpeichern", "Planet hinzuf&uuml;gen",
                 PlanetFields("", "Lastwelt-" + tag, ""), kSaved};
        break;
      case Kind::PersonEdit:
        visit = {"POST", "PersonAendernSpeichern", "Person &auml;ndern",
                 PersonFields("36", "\xD6hlmann", "Lastlauf-" + tag), kSaved};
        break;
      case Kind::PlanetEdit:
        visit = {"POST", "PlanetAendernSpeichern", "Planet &auml;ndern",
                 PlanetFields("12", "Zhal-Benu", "Lastklima-" + tag), kSaved};
        break;
      case Kind::Login: visit = {"POST", "Anmelden", "", {}, ""}; break;
    }

    const Answer answer = kind == Kind::Login
                              ? Post(host_->port(), LoginBody(*db_))
                              : Call(host_->port(), visit.method, visit.kommando, visit.fields);
    const PageKind page = KindOf(answer.body, visit.title);
    const std::string where = std::string(visit.kommando) + " (" + tag + "): ";
    {
      std::lock_guard guard(tally.lock);
      ++tally.answers;
    }
    if (answer.status != 200 || !answer.whole)
      return tally.Fail(where + "status " + std::to_string(answer.status) + ", " +
                        std::to_string(answer.body.size()) + " bytes, whole " +
                        std::to_string(answer.whole));
    if (kind == Kind::Login) {
      if (page != PageKind::ToStartPage) tally.Fail(where + NameOf(page));
      return;
    }
    const bool is_title_only = visit.marker.empty();
    if (page == PageKind::HeadAndFoot && !is_title_only) {
      // Only a logout in the middle may take the database away from a page.
      if (!logouts_running) return tally.Fail(where + "head and foot while logged in");
      std::lock_guard guard(tally.lock);
      ++tally.head_and_foot;
      return;
    }
    if (is_title_only) {
      if (page != PageKind::HeadAndFoot) tally.Fail(where + NameOf(page));
      return;
    }
    if (page != PageKind::WithContent) return tally.Fail(where + NameOf(page));
    const bool saving = kind != Kind::Read;
    // A logout between reading the largest number and the insert may cost an
    // add its number (the maximum counts as 0 then): it must not save then.
    if (saving && logouts_running && answer.body.find(kNotSaved) != std::string::npos) return;
    if (answer.body.find(visit.marker) == std::string::npos)
      return tally.Fail(where + "lacks \"" + visit.marker + "\": " + answer.body.substr(0, 600));
    if (!saving) return;
    std::lock_guard guard(tally.lock);
    if (kind == Kind::PersonAdd) tally.saved_persons.insert("Lastlauf-" + tag);
    if (kind == Kind::PlanetAdd) tally.saved_planets.insert("Lastwelt-" + tag);
    if (kind == Kind::PersonEdit) tally.saved_remarks.insert("Lastlauf-" + tag);
  }

  // Every browser makes VISITS visits; with LOGOUTS browser 0 also logs out
  // and at once in again every few visits.
  void RunRound(int visits, bool logouts, Tally& tally) {
    ++round_;
    std::vector<std::thread> threads;
    for (int b = 0; b < browsers; ++b)
      threads.emplace_back([&, b] {
        for (int n = 0; n < visits; ++n) {
          if (logouts && b == 0 && n % logout_every == 0) {
            const Answer out = Get(host_->port(), "Kommando=Abmelden");
            if (KindOf(out.body, "") != PageKind::ToLoginPage) tally.Fail("Abmelden: " + out.body);
            const Answer in = Post(host_->port(), LoginBody(*db_));
            if (KindOf(in.body, "") != PageKind::ToStartPage) tally.Fail("Anmelden: " + in.body);
          }
          VisitOnce(b, n, logouts, tally);
        }
      });
    for (auto& thread : threads) thread.join();
  }

  static void ExpectNoFailures(const Tally& tally) {
    EXPECT_EQ(tally.failure_count, 0) << "of " << tally.answers << " answers";
    for (const auto& failure : tally.failures) ADD_FAILURE() << failure;
  }

  std::unique_ptr<Catalogue> db_;
  std::unique_ptr<ArchiveHost> host_;
  int round_ = 0;
};

TEST_P(MixedLoad, ServesWholePagesAndKeepsEverySavedAddExactlyOnce) {
  db_ = std::make_unique<Catalogue>(GetParam(), qorn_test::Content::Demo);
  host_ = std::make_unique<ArchiveHost>(std::vector<std::string>{"--workers", "8"});
  ASSERT_EQ(KindOf(Post(host_->port(), LoginBody(*db_)).body, ""), PageKind::ToStartPage);

  Tally logged_in;
  RunRound(visits_per_browser, false, logged_in);
  ExpectNoFailures(logged_in);

  Tally with_logouts;
  RunRound(visits_with_logouts, true, with_logouts);
  ExpectNoFailures(with_logouts);
  ASSERT_EQ(KindOf(Post(host_->port(), LoginBody(*db_)).body, ""), PageKind::ToStartPage);
  std::cout << "[ load    ] " << logged_in.answers << " + " << with_logouts.answers << " answers, "
            << with_logouts.head_and_foot << " head-and-foot pages while logged out\n";

  std::set<std::string> persons = logged_in.saved_persons, planets = logged_in.saved_planets;
  persons.insert(with_logouts.saved_persons.begin(), with_logouts.saved_persons.end());
  planets.insert(with_logouts.saved_planets.begin(), with_logouts.saved_planets.end());
  std::cout << "[ load    ] " << persons.size() << " persons and " << planets.size()
            << " planets added\n";
  ASSERT_FALSE(persons.empty());
  ASSERT_FALSE(planets.empty());

  // No saved add lost, none doubled, none stored that did not say so.
  EXPECT_EQ(PersonNames(*db_, "Lastlauf-"),
            std::vector<std::string>(persons.begin(), persons.end()));
  EXPECT_EQ(PlanetNames(*db_, "Lastwelt-"),
            std::vector<std::string>(planets.begin(), planets.end()));

  // Each add took the next number; none skipped, none twice, never the sentinel's.
  EXPECT_EQ(PersonNumbers(*db_, "Lastlauf-"),
            ConsecutiveNumbers(largest_demo_person, persons.size()));
  EXPECT_EQ(PlanetNumbers(*db_, "Lastwelt-"),
            ConsecutiveNumbers(largest_demo_planet, planets.size()));

  // The edited person holds one whole edit that said it saved.
  const auto edited = db_->Rows("SELECT name, bemerkung FROM personen WHERE person_no = 36");
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0][0], std::optional<std::string>("\xC3\x96hlmann"));
  std::set<std::string> remarks = logged_in.saved_remarks;
  remarks.insert(with_logouts.saved_remarks.begin(), with_logouts.saved_remarks.end());
  EXPECT_TRUE(remarks.count(edited[0][1].value_or(""))) << edited[0][1].value_or("NULL");

  host_.reset();
  db_.reset();
}

INSTANTIATE_TEST_SUITE_P(Backends, MixedLoad, testing::Values(Backend::Sqlite, Backend::Postgres),
                         qorn_test::BackendParamName{});

}  // namespace
}  // namespace load_test
