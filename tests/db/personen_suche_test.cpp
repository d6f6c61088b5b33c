// The person search and the person detail view on every backend: the whole
// detail page, each family link, the result list and its order, wildcards, and
// the persons no page finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "personen_seiten.h"

namespace {

using qorn_test::Backend;
using qorn_test::BackendParamName;
using namespace qorn_test::personen;

// Both names are the command a link sends. kPerson is the same command ByNumber requests, so a
// family link in the expected pages leads back to the detail page under test.
const std::string kPerson = "PersonSuchenAuswaehlen";
const std::string kRace = "RasseSuchenAuswaehlen";

class PersonSearch : public CataloguePages {
 protected:
  // The family rows go in after the base set-up and before each test. The result lists below name
  // whole pages, so a person added to kFamilySql also has to be added to those lists.
  void SetUp() override {
    CataloguePages::SetUp();
    Db().Run(kFamilySql);
  }
  // The text is encoded because % and & have a meaning of their own in a form body; the wildcard
  // in "S%k" would otherwise not arrive as typed.
  std::string Search(const std::string& text) const {
    return Post("Kommando=PersonSuchen&Suchparameter=" + qorn_test::UrlEncode(text));
  }
  // Encoding keeps an odd number such as "3 or 1=1" together as one parameter value, so the test
  // reaches the number check and not the splitting of the query.
  std::string ByNumber(const std::string& number) const {
    return Get("Kommando=PersonSuchenAuswaehlen&Nummer=" + qorn_test::UrlEncode(number));
  }
};

// Row order and empty rows count, because the result is compared as part of one exact string. The
// break between two races stands inside the second link's text, not between the links. In the
// remark & and < and the quotes appear as entities, while > stays as it is.
std::string SpockDetail() {
  return kTable + DetailRow("Name", "Spock") + DetailRow("Vorname", "S'chn T'gai") +
         DetailRow("Rasse", Link(kRace, "2", "Vulkanier") + Link(kRace, "1", "<BR>Mensch")) +
         DetailRow("Geschlecht", "m&auml;nnlich") + DetailRow("Geburtsdatum", "2230") +
         DetailRow("Todesdatum", "") + DetailRow("Rang", "Commander") +
         DetailRow("T&auml;tigkeit", "Wissenschaftsoffizier") +
         DetailRow("Vater", Link(kPerson, "2", "Sarek")) +
         DetailRow("Mutter", Link(kPerson, "1", "Grayson, Amanda")) +
         DetailRow("Geschwister", Link(kPerson, "5", "Burnham, Michael")) +
         DetailRow("Familienstand", "ledig") + DetailRow("Ehepartner", "") +
         DetailRow("Bemerkung", "Halb &amp; halb &lt;b>fett&lt;/b> &quot;zitiert&quot; &auml;") +
         kTableEnd;
}

// A text search with exactly one hit skips the result list and gives the same page as the number.
// "S_o" gets there through S, p, o in Spock; Sybok has a b in third place and does not match.
TEST_P(PersonSearch, ShowsTheWholeDetailPageByNumberAndForASingleHit) {
  EXPECT_EQ(ByNumber("3"), Page(kSearchTitle, SpockDetail()));
  EXPECT_EQ(Search("Spock"), Page(kSearchTitle, SpockDetail()));
  EXPECT_EQ(Search("S_o"), Page(kSearchTitle, SpockDetail())) << "_ matches one character";
}

struct CellCase {
  const char* number;
  const char* label;
  std::string cell;
};

TEST_P(PersonSearch, FillsEachDetailCellFromTheRowAndItsLinks) {
  // Person 100 can be opened by number, although the text search leaves the same person out. An
  // empty expected cell means the row is there with nothing in it.
  const CellCase cases[] = {
      {"1", "Rasse", Link(kRace, "1", "Mensch")},  // second race "Dummy" left out
      {"1", "Vater", ""},                          // 100: no link
      {"1", "Mutter", ""},
      {"1", "Geschlecht", "weiblich"},
      {"1", "Familienstand", "verheiratet"},
      {"2", "Vorname", ""},
      {"4", "Geschlecht", ""},     // capital M
      {"4", "Familienstand", ""},  // unknown letter
      {"4", "Geschwister", ""},    // no sibling row, no <BR>
      {"5", "Familienstand", "geschieden"},
      {"6", "Familienstand", "verwitwet"},
      {"8", "Vater", Link(kPerson, "2", "Sarek")},  // a related person without given name
      {"100", "Name", "Dummy"},
      {"100", "Rasse", Link(kRace, "100", "Dummy")},  // the first race whatever its name
  };
  for (const CellCase& c : cases) {
    EXPECT_EQ(DetailCell(ByNumber(c.number), c.label), c.cell)
        << "person " << c.number << ", " << c.label;
  }
}

TEST_P(PersonSearch, SeparatesThreeSiblingsByLineBreaks) {
  std::string cell = DetailCell(ByNumber("1"), "Geschwister");
  // The database returns siblings in an order of its own; compare as a set.
  std::vector<std::string> links;
  // Cuts the cell at each break: two breaks give three links, and the last piece runs to the end
  // of the cell. An empty cell would give one empty string and so fail the comparison. The 4 is
  // the length of "<BR>".
  for (std::size_t from = 0;;) {
    const auto br = cell.find("<BR>", from);
    links.push_back(cell.substr(from, br == std::string::npos ? std::string::npos : br - from));
    if (br == std::string::npos) break;
    from = br + 4;
  }
  // Both lists are sorted the same way, so the order no longer matters, but a missing, extra or
  // doubled sibling still makes them differ.
  std::sort(links.begin(), links.end());
  std::vector<std::string> expected = {Link(kPerson, "4", "Sybok"),
                                       Link(kPerson, "5", "Burnham, Michael"),
                                       Link(kPerson, "6", "Chapel, Christine")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(links, expected);
}

TEST_P(PersonSearch, ShowsOnlyTheFirstOfTwoSpouseRows) {
  // Either spouse is accepted, as no order is fixed between the two rows. Since the whole cell
  // must equal one link, a cell with both links fails.
  const std::string cell = DetailCell(ByNumber("1"), "Ehepartner");
  EXPECT_TRUE(cell == Link(kPerson, "2", "Sarek") ||
              cell == Link(kPerson, "6", "Chapel, Christine"))
      << cell;
}

TEST_P(PersonSearch, ListsSeveralHitsByNameThenGivenNameWithoutTheSentinel) {
  const auto row = [](const char* id, const char* text, const char* races) {
    return ResultRow(kPerson, id, text, races);
  };
  // The empty text matches everybody, yet persons 7 and 100 are absent: 7 has a missing race and
  // 100 is the sentinel. Of two persons with the same name, the one without a given name comes
  // last, so "Sarek, Junior" stands before "Sarek".
  EXPECT_EQ(
      Search(""),
      Page(kSearchTitle,
           kTable + row("5", "Burnham, Michael", "Mensch") +
               row("6", "Chapel, Christine", "Mensch") + row("1", "Grayson, Amanda", "Mensch") +
               row("8", "Sarek, Junior", "Vulkanier") + row("2", "Sarek", "Vulkanier") +
               row("3", "Spock, S'chn T'gai", "Vulkanier / Mensch") +
               row("4", "Sybok", "Vulkanier") + kTableEnd));
  EXPECT_EQ(Search("S%k"),
            Page(kSearchTitle, kTable + row("8", "Sarek, Junior", "Vulkanier") +
                                   row("2", "Sarek", "Vulkanier") +
                                   row("3", "Spock, S'chn T'gai", "Vulkanier / Mensch") +
                                   row("4", "Sybok", "Vulkanier") + kTableEnd))
      << "% matches any run of characters";
}

TEST_P(PersonSearch, FindsNobodyWhereNoRowMatches) {
  // The pages are fetched while this array is built, before the first comparison. Three outcomes
  // are told apart: a text without a hit, a well-formed number without a person, which has its own
  // line, and an empty or malformed number, which leaves the page without content.
  const struct {
    const char* what;
    std::string page;
    std::string expected;
  } cases[] = {
      {"no name contains the text", Search("Kirk"), Page(kSearchTitle, kNoEntries)},
      {"the search is case-sensitive", Search("spock"), Page(kSearchTitle, kNoEntries)},
      {"the sentinel is skipped", Search("Dummy"), Page(kSearchTitle, kNoEntries)},
      {"a second race that does not exist", Search("Kaputt"), Page(kSearchTitle, kNoEntries)},
      {"a number naming nobody", ByNumber("999"),
       Page(kSearchTitle, "<BIG>Kein Eintrag gefunden</BIG>")},
      {"a number of a person with a missing race", ByNumber("7"),
       Page(kSearchTitle, "<BIG>Kein Eintrag gefunden</BIG>")},
      {"an empty number", ByNumber(""), Page(kSearchTitle)},
      {"a number that is no whole number", ByNumber("3x"), Page(kSearchTitle)},
      {"a number with an SQL tail", ByNumber("3 or 1=1"), Page(kSearchTitle)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.page, c.expected) << c.what;
}

// In browser scope with the line that nobody is logged in.
TEST_P(PersonSearch, ShowsHeadAndFootOnlyWhenLoggedOut) {
  // The family rows stay in the database, so Spock would be found by both requests if the login
  // were still there.
  LogOut();
  EXPECT_EQ(Search("Spock"), Page(kSearchTitle, LoggedOut()));
  EXPECT_EQ(ByNumber("3"), Page(kSearchTitle, LoggedOut()));
}

// Each test above runs once for each entry of kBothScopes, and the entry also supplies the suffix
// of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, PersonSearch, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
