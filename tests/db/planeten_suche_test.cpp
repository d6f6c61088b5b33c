// The planet search and detail pages on every backend: the first pages that
// go the whole way from a request through the login's setting to a database.
#include <gtest/gtest.h>

#include "catalogue_pages.h"

namespace qorn_test::pages {
namespace {

constexpr const char* kTitle = "Planet suchen";

// Builds the detail table with its five rows in the fixed order of the page. The values have to be
// given as the page shows them: in Windows-1252, escaped, and with the quadrant's bare name
// ("Alpha"), where the result list says "Alpha-Quadrant".
std::string PlanetDetail(const std::string& name, const std::string& klasse,
                         const std::string& quadrant, const std::string& klima,
                         const std::string& monde) {
  return kTable + DetailRow("Bezeichnung", name) + DetailRow("Klasse", klasse) +
         DetailRow("Quadrant", quadrant) + DetailRow("Klima", klima) + DetailRow("Monde", monde) +
         kTableEnd;
}

std::string Row(const std::string& id, const std::string& name, const std::string& quadrant) {
  return ResultRow("PlanetSuchenAuswaehlen", id, name, quadrant);
}

// The seven planets each bring an edge case: NULL in all optional columns (3), an underscore in
// the name and a twin that differs just there (4 and 6), an apostrophe (5), and quadrant letters
// that stand for no quadrant, a lower-case a (6) and K (7).
class PlanetSearch : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    // UTF-8 in the SQL; the pages come back in Windows-1252.
    Db().Run(
        "insert into planeten values (1, 'Terrana', 'M', 'A', 'gem\xC3\xA4\xC3\x9F"
        "igt', 2);"
        "insert into planeten values (2, 'Vulkor', 'M', 'B', 'hei\xC3\x9F', 0);"
        "insert into planeten values (3, 'Gr\xC3\xBCnwelt', NULL, NULL, NULL, NULL);"
        "insert into planeten values (4, 'Kalt_1', 'P', 'C', 'eisig', 12);"
        "insert into planeten values (5, 'O''Malley', 'L', 'D', 'feucht', 1);"
        "insert into planeten values (6, 'Kaltx1', 'P', 'a', NULL, 3);"
        "insert into planeten values (7, 'Kein Quadrant', 'P', 'K', NULL, NULL)");
  }
  // The text is given in the page's Windows-1252. An empty text still sends the parameter, with
  // nothing after the equals sign.
  std::string Search(const std::string& text) const {
    return Post("Kommando=PlanetSuchen&Suchparameter=" + UrlEncode(text));
  }
};

TEST_P(PlanetSearch, ListsEveryPlanetButTheSentinelByName) {
  // The order is that of the bytes, so Kalt_1 (underscore, 0x5F) comes before Kaltx1 (x, 0x78).
  // The sentinel Dummy is left out, and an unknown or missing quadrant gives an empty cell.
  const std::string expected =
      kTable + Row("3", "Gr\xFCnwelt", "") + Row("4", "Kalt_1", "Gamma-Quadrant") +
      Row("6", "Kaltx1", "") + Row("7", "Kein Quadrant", "") +
      Row("5", "O'Malley", "Delta-Quadrant") + Row("1", "Terrana", "Alpha-Quadrant") +
      Row("2", "Vulkor", "Beta-Quadrant") + kTableEnd;
  EXPECT_EQ(Search(""), Page(kTitle, expected));
  EXPECT_EQ(Post("Kommando=PlanetSuchen"), Page(kTitle, expected));  // no search text at all
}

TEST_P(PlanetSearch, ShowsOneMatchAtOnceAsItsDetailTable) {
  // The text may stand anywhere in the name. A single hit skips the result list; the 0 moons of
  // Vulkor appear as "0", unlike NULL.
  EXPECT_EQ(Search("erran"),
            Page(kTitle, PlanetDetail("Terrana", "M", "Alpha", "gem\xE4\xDFigt", "2")));
  EXPECT_EQ(Search("Vul"), Page(kTitle, PlanetDetail("Vulkor", "M", "Beta", "hei\xDF", "0")));
  // NULL columns leave their cells empty; umlauts typed in Windows-1252 find UTF-8 names.
  EXPECT_EQ(Search("Gr\xFCn"), Page(kTitle, PlanetDetail("Gr\xFCnwelt", "", "", "", "")));
}

TEST_P(PlanetSearch, MatchesLikeWildcardsAndQuotesAsTheDatabaseDoes) {
  // The user's wildcards stay in force: "Kalt_" finds Kalt_1 and Kaltx1, as the underscore matches
  // any one character. The last text is sought literally, quotes included, and no name contains
  // it.
  const struct {
    std::string text;
    std::string content;
  } cases[] = {
      {"nichts", kNoEntries},
      {"Dummy", kNoEntries},
      {"terrana", kNoEntries},  // letter case counts
      {"O'M", PlanetDetail("O'Malley", "L", "Delta", "feucht", "1")},
      {"Kalt_", kTable + Row("4", "Kalt_1", "Gamma-Quadrant") + Row("6", "Kaltx1", "") + kTableEnd},
      {"K%1", kTable + Row("4", "Kalt_1", "Gamma-Quadrant") + Row("6", "Kaltx1", "") + kTableEnd},
      {"' or '1'='1", kNoEntries},
  };
  for (const auto& c : cases) EXPECT_EQ(Search(c.text), Page(kTitle, c.content)) << c.text;
}

TEST_P(PlanetSearch, ShowsOnePlanetByNumberIncludingTheSentinel) {
  // Three outcomes: a planet's table, the no-entries text for a whole number without a planet
  // (99), and empty content for what is no whole number or, with twenty digits, exceeds 64 bits.
  const struct {
    std::string nummer;
    std::string content;
  } cases[] = {
      {"1", PlanetDetail("Terrana", "M", "Alpha", "gem\xE4\xDFigt", "2")},
      {"100", PlanetDetail("Dummy", "", "", "", "")},
      {"6", PlanetDetail("Kaltx1", "P", "", "", "3")},  // lower-case a is no quadrant
      {"7", PlanetDetail("Kein Quadrant", "P", "", "", "")},
      {"+2", PlanetDetail("Vulkor", "M", "Beta", "hei\xDF", "0")},
      {"99", kNoEntries},
      {"", ""},  // not a whole number: head and foot only
      {"abc", ""},
      {"1.0", ""},
      {"1 or 1=1", ""},
      {"99999999999999999999", ""},
  };
  for (const auto& c : cases) {
    // Encoding matters for "+2", since a bare plus sign in a query stands for a space.
    EXPECT_EQ(Get("Kommando=PlanetSuchenAuswaehlen&Nummer=" + UrlEncode(c.nummer)),
              Page(kTitle, c.content))
        << c.nummer;
  }
}

TEST_P(PlanetSearch, EscapesMarkupStoredInTheCatalogue) {
  Db().Run(
      "insert into planeten values (8, 'Rot<b>\"Stern\"</b> & Co', '&auml;', NULL, NULL, NULL)");
  // In the expected text the lone ampersand becomes an entity, while the stored &auml; passes as
  // it is; the closing angle bracket is not escaped either.
  EXPECT_EQ(Search("Rot"), Page(kTitle, PlanetDetail("Rot&lt;b>&quot;Stern&quot;&lt;/b> &amp; Co",
                                                     "&auml;", "", "", "")));
}

// In browser scope with the line that nobody is logged in.
TEST_P(PlanetSearch, ShowsHeadAndFootOnlyWhenLoggedOut) {
  LogOut();
  // The title stays, and the logged-out line takes the place of the results.
  EXPECT_EQ(Search(""), Page(kTitle, LoggedOut()));
  EXPECT_EQ(Get("Kommando=PlanetSuchenAuswaehlen&Nummer=1"), Page(kTitle, LoggedOut()));
}

// Runs each test above once per entry of kBothScopes; without it the TEST_P bodies would not run
// at all.
INSTANTIATE_TEST_SUITE_P(AllBackends, PlanetSearch,
                         testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
}  // namespace qorn_test::pages
