// The race pages on every backend: the race search and one race by number,
// each with its home-world link; races whose home world is missing are never
// found.
#include <gtest/gtest.h>

#include <string>

#include "catalogue_pages.h"

namespace {

using qorn_test::Backend;
using qorn_test::BackendParamName;
using namespace qorn_test::pages;

const std::string kTitle = "Rasse suchen";

std::string RaceTable(const std::string& bezeichnung, const std::string& typ,
                      const std::string& heimatwelt, const std::string& merkmale) {
  return kTable + DetailRow("Bezeichnung", bezeichnung) + DetailRow("Typ", typ) +
         DetailRow("Heimatwelt", heimatwelt) + DetailRow("Merkmale", merkmale) + kTableEnd;
}

std::string HomeWorld(const std::string& id, const std::string& name) {
  return Link("PlanetSuchenAuswaehlen", id, name);
}

std::string RaceRow(const std::string& id, const std::string& name, const std::string& typ) {
  return ResultRow("RasseSuchenAuswaehlen", id, name, typ);
}

class RacePages : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    AllowPlanetsWithoutName();
    // Planet 2 has no name, planet 77 does not exist: an older catalogue may
    // hold both.
    Db().Run(
        "insert into planeten (planet_id, bezeichnung) values (1, 'Vulkan'), (2, null), "
        "(3, 'Romulus');"
        "insert into rassen values (1, 'Vulkanier', 'Humanoid', 1, 'logisch & \"ruhig\"');"
        "insert into rassen values (2, 'Romulaner', 'Humanoid', 3, null);"
        "insert into rassen values (3, 'Namenlose', 'Gas', 2, 'fl\xC3\xBC"
        "chtig');"
        "insert into rassen values (4, 'Verlorene', 'Alt', 77, null);"
        "insert into rassen values (6, 'Borg', null, 100, 'Kollektiv')");
  }

  // Takes the required name off planeten, once per catalogue, so a home world
  // without a name can be stored.
  void AllowPlanetsWithoutName() {
    if (!OnSqlite(GetParam())) {  // a PostgreSQL catalogue, also behind ODBC
      Db().Run("alter table planeten alter column bezeichnung drop not null");
      return;
    }
    if (Db().Count("select count(*) from pragma_table_info('planeten') "
                   "where name = 'bezeichnung' and \"notnull\" = 1") == 0)
      return;
    Db().Run(
        "create table planeten_ohne_pflicht (planet_id INTEGER PRIMARY KEY, bezeichnung TEXT, "
        "klasse TEXT, quadrant TEXT, klima TEXT, monde INTEGER) STRICT;"
        "insert into planeten_ohne_pflicht select * from planeten;"
        "drop table planeten;"
        "alter table planeten_ohne_pflicht rename to planeten");
  }
};

TEST_P(RacePages, ShowsTheWholeDetailOfOneRaceWithItsHomeWorldLink) {
  EXPECT_EQ(Get("Kommando=RasseSuchenAuswaehlen&Nummer=1"),
            Page(kTitle, RaceTable("Vulkanier", "Humanoid", HomeWorld("1", "Vulkan"),
                                   "logisch &amp; &quot;ruhig&quot;")));
}

TEST_P(RacePages, ShowsOneRaceByNumberTheSentinelIncluded) {
  const struct {
    const char* nummer;
    std::string content;
  } cases[] = {
      {"100", RaceTable("Dummy", "", HomeWorld("100", "Dummy"), "")},
      {"6", RaceTable("Borg", "", HomeWorld("100", "Dummy"), "Kollektiv")},
      {"3", RaceTable("Namenlose", "Gas", "",
                      "fl\xFC"
                      "chtig")},  // no link without a name
      {"2", RaceTable("Romulaner", "Humanoid", HomeWorld("3", "Romulus"), "")},
      {"4", kNoEntries},  // its home world does not exist
      {"999", kNoEntries},
      {"", ""},
      {"vier", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(std::string("Kommando=RasseSuchenAuswaehlen&Nummer=") + c.nummer),
              Page(kTitle, c.content))
        << "Nummer " << c.nummer;
  }
}

TEST_P(RacePages, SearchListsRacesByNameAndShowsASingleMatchAtOnce) {
  const struct {
    const char* search;
    std::string content;
  } cases[] = {
      // All but the sentinel and the race without home world, by name.
      {"", kTable + RaceRow("6", "Borg", "") + RaceRow("3", "Namenlose", "Gas") +
               RaceRow("2", "Romulaner", "Humanoid") + RaceRow("1", "Vulkanier", "Humanoid") +
               kTableEnd},
      {"an", kTable + RaceRow("2", "Romulaner", "Humanoid") +
                 RaceRow("1", "Vulkanier", "Humanoid") + kTableEnd},
      {"Rom", RaceTable("Romulaner", "Humanoid", HomeWorld("3", "Romulus"), "")},
      {"_org", RaceTable("Borg", "", HomeWorld("100", "Dummy"), "Kollektiv")},
      {"Verlorene", kNoEntries},
      {"Dummy", kNoEntries},
      {"borg", kNoEntries},  // letter case counts
      {"'", kNoEntries},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Post("Kommando=RasseSuchen&Suchparameter=" + qorn_test::UrlEncode(c.search)),
              Page(kTitle, c.content))
        << "search " << c.search;
  }
}

// In browser scope with the line that nobody is logged in, the pages that
// hold only their title too.
TEST_P(RacePages, LoggedOutPagesHoldHeadAndFootOnly) {
  LogOut();
  EXPECT_EQ(Post("Kommando=RasseSuchen&Suchparameter="), Page(kTitle, LoggedOut()));
  EXPECT_EQ(Get("Kommando=RasseSuchenAuswaehlen&Nummer=1"), Page(kTitle, LoggedOut()));
  EXPECT_EQ(Post("Kommando=RasseAendern"), Page("Rasse &auml;ndern", LoggedOut()));
  EXPECT_EQ(Post("Kommando=RasseHinzufuegen"), Page("Rasse hinzuf&uuml;gen", LoggedOut()));
}

INSTANTIATE_TEST_SUITE_P(Backends, RacePages, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
