// A team on one catalogue, on every backend and in both login scopes: in
// browser scope two browsers open one record's edit form, and the second save
// is refused with its line while the first stays; a save after reloading the
// form goes through, and a form without the version saves as before. Every
// successful edit save writes its history rows (aenderungen) with the old and
// the new value of each changed column; a refused or rolled-back save writes
// none, and a catalogue without the table saves as before and says so once.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_tools.h"
#include "personen_seiten.h"

namespace {

using qorn_test::Backend;
using qorn_test::Client;
using qorn_test::Row;
using qorn_test::Value;
using namespace qorn_test::personen;

// Person 7 with one sibling (12) and one spouse (57); planet 4.
constexpr std::string_view kTeamSql = R"sql(
INSERT INTO rassen (rasse_id, bezeichnung, heimatwelt) VALUES (1, 'Mensch', 100);
INSERT INTO personen (person_no, name, vorname, rasse1, rasse2, vater, mutter, rang, bemerkung) VALUES
  (7, 'Sieben', 'Alt', 1, 100, 100, 100, 'Leutnant', NULL),
  (12, 'Zwoelf', NULL, 1, 100, 100, 100, NULL, NULL),
  (57, 'Siebenundfuenfzig', NULL, 1, 100, 100, 100, NULL, NULL);
INSERT INTO geschwister (person_no, brusch) VALUES (7, 12);
INSERT INTO ehepartner (person_no, partner) VALUES (7, 57);
INSERT INTO planeten (planet_id, bezeichnung, klasse, quadrant, klima, monde) VALUES
  (4, 'Drakhul', 'M', 'A', 'kalt', 2);
)sql";

const std::string kPersonLine =
    "<P><BIG>Die Person wurde inzwischen von jemand anderem ge&auml;ndert; bitte neu "
    "&ouml;ffnen.</BIG></P>";
const std::string kPlanetLine =
    "<P><BIG>Der Planet wurde inzwischen von jemand anderem ge&auml;ndert; bitte neu "
    "&ouml;ffnen.</BIG></P>";
const std::string kPlanetTitle = "Planet &auml;ndern";

// Person 7 as its form shows it after kTeamSql.
PostedPerson SevenAsShown() {
  PostedPerson p;
  p.number = "7";
  p.name = "Sieben";
  p.given_name = "Alt";
  p.race1 = "1";
  p.race2 = "100";
  p.father = "100";
  p.mother = "100";
  p.rank = "Leutnant";
  p.siblings = " 12";
  p.spouse = "57";
  return p;
}

std::string PlanetBody(std::string_view name, std::string_view climate) {
  return "Kommando=PlanetAendernSpeichern&NummerFeld=4&BezeichnungFeld=" +
         qorn_test::UrlEncode(name) +
         "&KlasseFeld=M&QuadrantFeld=A&KlimaFeld=" + qorn_test::UrlEncode(climate) + "&MondeFeld=2";
}

class TeamEdits : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    Db().Run("DELETE FROM aenderungen");
    Db().Run(kTeamSql);
  }

  // The SQLite file behind SQLite's ODBC driver holds the table, but over
  // ODBC the site reads the schema version only from a server's table
  // schemaversion: to the site it is a catalogue that records none.
  bool KeepsHistory() const { return GetParam().backend != Backend::OdbcSqlite; }

  // The version an edit form carries, or "" when it carries none.
  static std::string VersionIn(const std::string& page) {
    const std::size_t at = page.find(kVersionOpen);
    if (at == std::string::npos) return {};
    const std::size_t from = at + kVersionOpen.size();
    return page.substr(from, page.find('"', from) - from);
  }
  std::string PersonForm(Client* browser = nullptr) const {
    return Serve("GET", "Kommando=PersonAendernAuswaehlen&Nummer=7", "", browser);
  }
  std::string PlanetForm(Client* browser = nullptr) const {
    return Serve("GET", "Kommando=PlanetAendernAuswaehlen&Nummer=4", "", browser);
  }
  std::string SavePerson(const PostedPerson& person, const std::string& version,
                         Client* browser = nullptr) const {
    std::string body = SaveBody("PersonAendernSpeichern", person);
    if (!version.empty()) body += "&StandFeld=" + version;
    return Serve("POST", "", body, browser);
  }
  std::string SavePlanet(const std::string& body, const std::string& version,
                         Client* browser = nullptr) const {
    return Serve("POST", "", version.empty() ? body : body + "&StandFeld=" + version, browser);
  }
  // A second browser, logged in to the same catalogue with the same account.
  Client SecondBrowser() {
    Client other;
    EXPECT_EQ(Serve("POST", "",
                    qorn_test::LoginBody(Db().DataSource(), Db().User(), Db().Password()), &other),
              kToStartPage);
    return other;
  }

  // The history: user, table, number, column, old and new value, in the order written.
  std::vector<Row> History() {
    return Db().Rows("select nutzer, art, nummer, spalte, alt, neu from aenderungen order by nr");
  }
  Row HistoryRow(const std::string& kind, const std::string& number, const std::string& column,
                 Value before, Value after) {
    return {Db().User(), kind, number, column, std::move(before), std::move(after)};
  }

 private:
  std::string Serve(std::string_view method, std::string_view query, std::string_view body,
                    Client* browser) const {
    if (browser == nullptr)
      return method == "GET" ? Get(std::string(query)) : Post(std::string(body));
    return Site().CallAs(*browser, method, query, body).Page();
  }
};

TEST_P(TeamEdits, TheSecondOfTwoEditsOfOneFormIsRefusedAndTheFirstKept) {
  if (!InBrowserScope()) GTEST_SKIP() << "only browser scope's forms carry a version";
  Client second = SecondBrowser();
  const std::string first_version = VersionIn(PersonForm());
  const std::string second_version = VersionIn(PersonForm(&second));
  ASSERT_EQ(first_version.size(), 16u);
  ASSERT_EQ(second_version, first_version) << "one record, one version";

  PostedPerson remark = SevenAsShown();
  remark.remark = "Neue Bemerkung";
  ASSERT_EQ(SavePerson(remark, first_version), Page(kEditTitle, kSaved));
  PostedPerson rank = SevenAsShown();
  rank.rank = "Kapitaen";
  EXPECT_EQ(SavePerson(rank, second_version, &second), Page(kEditTitle, kNotSaved + kPersonLine));
  EXPECT_EQ(Db().Scalar("select bemerkung from personen where person_no = 7"), "Neue Bemerkung");
  EXPECT_EQ(Db().Scalar("select rang from personen where person_no = 7"), "Leutnant");

  // Reloaded, the form shows the first save and carries its version.
  const std::string reloaded = PersonForm(&second);
  const std::string new_version = VersionIn(reloaded);
  EXPECT_NE(new_version, first_version);
  ASSERT_NE(reloaded.find(TextInput("BemerkungFeld", "Neue Bemerkung")), std::string::npos);
  rank.remark = "Neue Bemerkung";
  EXPECT_EQ(SavePerson(rank, new_version, &second), Page(kEditTitle, kSaved));
  EXPECT_EQ(Db().Rows("select rang, bemerkung from personen where person_no = 7"),
            (std::vector<Row>{{"Kapitaen", "Neue Bemerkung"}}));
}

// A change of the links alone (a sibling, the spouse) changes the version too,
// as does a planet's save; each kind answers with its own line.
TEST_P(TeamEdits, ALinkChangedMeanwhileAndAPlanetChangedMeanwhileAreNoticedToo) {
  if (!InBrowserScope()) GTEST_SKIP() << "only browser scope's forms carry a version";
  const std::string person_version = VersionIn(PersonForm());
  Db().Run("DELETE FROM geschwister WHERE person_no = 7");
  EXPECT_EQ(SavePerson(SevenAsShown(), person_version), Page(kEditTitle, kNotSaved + kPersonLine));
  EXPECT_EQ(Db().Count("select count(*) from geschwister where person_no = 7"), 0);

  const std::string person_again = VersionIn(PersonForm());
  Db().Run("INSERT INTO ehepartner (person_no, partner) VALUES (7, 12)");
  EXPECT_EQ(SavePerson(SevenAsShown(), person_again), Page(kEditTitle, kNotSaved + kPersonLine));

  Client second = SecondBrowser();
  const std::string planet_version = VersionIn(PlanetForm());
  ASSERT_EQ(planet_version, VersionIn(PlanetForm(&second)));
  ASSERT_EQ(SavePlanet(PlanetBody("Drakhul", "warm"), planet_version), Page(kPlanetTitle, kSaved));
  EXPECT_EQ(SavePlanet(PlanetBody("Drakhul Prime", "kalt"), planet_version, &second),
            Page(kPlanetTitle, kNotSaved + kPlanetLine));
  EXPECT_EQ(Db().Rows("select bezeichnung, klima from planeten where planet_id = 4"),
            (std::vector<Row>{{"Drakhul", "warm"}}));
}

// An old page's form, or process scope's, has no version: it saves as before.
TEST_P(TeamEdits, AFormWithoutTheVersionSavesAsBefore) {
  EXPECT_EQ(VersionIn(PersonForm()).empty(), !InBrowserScope());
  EXPECT_EQ(VersionIn(PlanetForm()).empty(), !InBrowserScope());
  Db().Run("UPDATE personen SET bemerkung = 'inzwischen' WHERE person_no = 7");
  PostedPerson rank = SevenAsShown();
  rank.rank = "Kapitaen";
  EXPECT_EQ(SavePerson(rank, ""), Page(kEditTitle, kSaved));
  EXPECT_EQ(Db().Rows("select rang, bemerkung from personen where person_no = 7"),
            (std::vector<Row>{{"Kapitaen", std::nullopt}}));
  EXPECT_EQ(SavePlanet(PlanetBody("Drakhul", "warm"), ""), Page(kPlanetTitle, kSaved));
}

// A version that names no state at all is a changed record; the save of a
// record that is gone fails as it always did, without the line.
TEST_P(TeamEdits, AnyOtherVersionIsRefusedAndAGoneRecordFailsAsBefore) {
  EXPECT_EQ(SavePerson(SevenAsShown(), "0000000000000000"),
            Page(kEditTitle, kNotSaved + kPersonLine));
  EXPECT_EQ(SavePlanet(PlanetBody("Drakhul", "warm"), "kein Stand"),
            Page(kPlanetTitle, kNotSaved + kPlanetLine));
  PostedPerson gone = SevenAsShown();
  gone.number = "8";
  EXPECT_EQ(SavePerson(gone, "0000000000000000"), Page(kEditTitle, kNotSaved));
  EXPECT_EQ(Db().Scalar("select klima from planeten where planet_id = 4"), "kalt");
}

TEST_P(TeamEdits, EachSaveWritesTheOldAndNewValueOfEveryChangedColumn) {
  PostedPerson edit = SevenAsShown();
  edit.given_name = "";      // to NULL
  edit.rank = "Kapit\xE4n";  // Windows-1252 on the page, UTF-8 in the catalogue
  edit.remark = "O'Brien";   // from NULL
  edit.siblings = " 57 12";  // one sibling more
  edit.spouse = "100";       // none
  ASSERT_EQ(SavePerson(edit, VersionIn(PersonForm())), Page(kEditTitle, kSaved));
  ASSERT_EQ(SavePlanet(PlanetBody("Drakhul", "warm"), VersionIn(PlanetForm())),
            Page(kPlanetTitle, kSaved));
  ASSERT_EQ(SavePerson(edit, VersionIn(PersonForm())), Page(kEditTitle, kSaved))
      << "a save that changes nothing";
  if (!KeepsHistory()) {
    EXPECT_EQ(History(), std::vector<Row>{});
    return;
  }
  EXPECT_EQ(History(), (std::vector<Row>{
                           HistoryRow("personen", "7", "vorname", "Alt", std::nullopt),
                           HistoryRow("personen", "7", "rang", "Leutnant", "Kapit\xC3\xA4n"),
                           HistoryRow("personen", "7", "bemerkung", std::nullopt, "O'Brien"),
                           HistoryRow("personen", "7", "ehepartner", "57", std::nullopt),
                           HistoryRow("personen", "7", "geschwister", "12", "12 57"),
                           HistoryRow("planeten", "4", "klima", "kalt", "warm"),
                       }));
  const std::string time = Db().Scalar("select min(zeit) from aenderungen").value_or("");
  EXPECT_EQ(time.size(), 19u) << time;  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(Db().Count("select count(distinct zeit) from aenderungen where art = 'personen'"), 1);
}

// Refused for its version, refused by the database (a sibling that does not
// exist), or an add: no history row.
TEST_P(TeamEdits, ARefusedOrRolledBackSaveWritesNoHistory) {
  PostedPerson edit = SevenAsShown();
  edit.rank = "Kapitaen";
  EXPECT_EQ(SavePerson(edit, "0000000000000000"), Page(kEditTitle, kNotSaved + kPersonLine));
  edit.siblings = " 12 99";
  EXPECT_EQ(SavePerson(edit, VersionIn(PersonForm())), Page(kEditTitle, kNotSaved));
  edit.name = "";
  edit.siblings = " 12";
  EXPECT_EQ(SavePerson(edit, ""), Page(kEditTitle, kNotSaved));
  EXPECT_EQ(Post(SaveBody("PersonHinzufuegenSpeichern", SevenAsShown())), Page(kAddTitle, kSaved));
  EXPECT_EQ(Db().Scalar("select rang from personen where person_no = 7"), "Leutnant");
  EXPECT_EQ(History(), std::vector<Row>{});
}

// qornadmin history on the same data source, as its names file lists it (a
// server's login read from standard input): the rows of one save, as lines
// and as CSV, and the filters.
TEST_P(TeamEdits, QornadminHistoryPrintsTheRowsOfEachSave) {
  if (!KeepsHistory() || InBrowserScope()) GTEST_SKIP() << "one run per catalogue with a history";
  PostedPerson edit = SevenAsShown();
  edit.rank = "Kapit\xE4n";
  edit.remark = "mit \"Zitat\", Komma";
  ASSERT_EQ(SavePerson(edit, ""), Page(kEditTitle, kSaved));
  ASSERT_EQ(SavePlanet(PlanetBody("Drakhul", "warm"), ""), Page(kPlanetTitle, kSaved));
  const std::string time = Db().Scalar("select max(zeit) from aenderungen").value_or("");

  std::string scratch = (std::filesystem::temp_directory_path() / "history-XXXXXX").string();
  ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  const auto history = [&](std::vector<std::string> options) {
    options.insert(options.begin(), {"history", Db().DataSource()});
    return qorn_test::RunTool(QORNADMIN_PATH, options, Db().User() + "\n" + Db().Password() + "\n",
                              scratch);
  };
  const std::string who = time + "  " + Db().User() + "  ";
  const auto all = history({});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.out, who + "personen 7  rang: \"Leutnant\" -> \"Kapit\xC3\xA4n\"\n" + who +
                         "personen 7  bemerkung: NULL -> \"mit \\x22Zitat\\x22, Komma\"\n" + who +
                         "planeten 4  klima: \"kalt\" -> \"warm\"\n");
  const auto planets = history({"--kind", "planeten", "--csv"});
  EXPECT_EQ(planets.out, "zeit,nutzer,art,nummer,spalte,alt,neu\r\n" + time + "," + Db().User() +
                             ",planeten,4,klima,kalt,warm\r\n");
  const auto by_number = history({"--number", "7", "--since", time.substr(0, 10), "--csv"});
  EXPECT_EQ(by_number.out, "zeit,nutzer,art,nummer,spalte,alt,neu\r\n" + time + "," + Db().User() +
                               ",personen,7,rang,Leutnant,Kapit\xC3\xA4n\r\n" + time + "," +
                               Db().User() +
                               ",personen,7,bemerkung,,\"mit \"\"Zitat\"\", Komma\"\r\n");
  EXPECT_EQ(history({"--number", "8"}).out, "");
  EXPECT_EQ(history({"--since", "2999-01-01"}).out, "");
  EXPECT_EQ(history({"--since", "gestern"}).exit_code, 2);
  std::filesystem::remove_all(scratch);
}

// A catalogue that records no schema version of the history, such as one
// made elsewhere: the saves store as before and the error stream says once,
// for the data source, that its saves are not recorded.
TEST_P(TeamEdits, ACatalogueWithoutTheHistorySavesAsBeforeAndSaysSoOnce) {
  const qorn_test::SiteDouble site(qorn_test::ScopeSettings(GetParam().scope));
  Client browser;
  ASSERT_EQ(site.CallAs(browser, "POST", "",
                        qorn_test::LoginBody(Db().DataSource(), Db().User(), Db().Password()))
                .Page(),
            kToStartPage);
  PostedPerson edit = SevenAsShown();
  testing::internal::CaptureStderr();
  for (const char* rank : {"Kapitaen", "Admiral"}) {
    edit.rank = rank;
    EXPECT_EQ(site.CallAs(browser, "POST", "", SaveBody("PersonAendernSpeichern", edit)).Page(),
              Page(kEditTitle, kSaved));
  }
  const std::string captured = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Db().Scalar("select rang from personen where person_no = 7"), "Admiral");
  const std::string line = "qornisapi: data source \"" + Db().DataSource() +
                           "\" keeps no change history (no table aenderungen): its saves are "
                           "not recorded\n";
  EXPECT_EQ(captured, KeepsHistory() ? std::string() : line);
}

INSTANTIATE_TEST_SUITE_P(Backends, TeamEdits, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
