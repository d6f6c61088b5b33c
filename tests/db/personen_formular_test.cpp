// The person edit search, the edit form and the empty add form on every
// backend: whole forms byte for byte, which options each stored value
// selects, and the selections a failing or empty list leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personen_seiten.h"

namespace {

using qorn_test::Backend;
using qorn_test::BackendParamName;
using namespace qorn_test::personen;

// Wraps the three requests that lead to a person form. The search and the request by number end in
// the same edit form, so one expected page can serve both; the add form is a request of its own.
class PersonForm : public CataloguePages {
 protected:
  // The text is URL-encoded, so a percent sign in it reaches the search as typed and can act as a
  // wildcard, as in "S%k".
  std::string EditSearch(const std::string& text) const {
    return Post("Kommando=PersonAendern&Suchparameter=" + qorn_test::UrlEncode(text));
  }
  std::string EditByNumber(const std::string& number) const {
    return Get("Kommando=PersonAendernAuswaehlen&Nummer=" + qorn_test::UrlEncode(number));
  }
  // `extra` is appended as it stands, so it has to start with "&" and be encoded already.
  std::string AddForm(const std::string& extra = {}) const {
    return Post("Kommando=PersonHinzufuegen" + extra);
  }
};

// With an empty `content` this is head and foot alone, which differs from a page that reports no
// entries.
std::string EditPage(const std::string& content) {
  return PersonFormHead(kEditTitle) + content + kFoot;
}

// Person 3 of kFamilySql as the page writes it, not as it is stored. In the remark, "&" before a
// blank, "<" and the quotes become entities, while ">" and the stored "&auml;" stay as they are.
// The death date is NULL and so remains an empty string.
FormContent SpockForm() {
  FormContent f;
  f.number = "3";
  f.name = "Spock";
  f.given_name = "S'chn T'gai";
  f.born = "2230";
  f.rank = "Commander";
  f.occupation = "Wissenschaftsoffizier";
  f.remark = "Halb &amp; halb &lt;b>fett&lt;/b> &quot;zitiert&quot; &auml;";
  f.races = kFamilyRaces;
  f.persons = kFamilyPersons;
  f.race1 = "2";
  f.race2 = "1";
  f.sex = "m";
  f.father = "2";
  f.mother = "1";
  f.siblings = {"5"};
  f.marital_status = "l";
  f.spouse = "100";  // no spouse row: "niemand"
  return f;
}

// "Spock" matches person 3 only, so the search answers with the form itself instead of a list of
// one.
TEST_P(PersonForm, WritesTheWholeEditFormByNumberAndForASingleHit) {
  Db().Run(kFamilySql);
  const std::string expected = EditFormsVersioned(EditPage(Form(SpockForm())));
  EXPECT_EQ(VersionsMasked(EditByNumber("3")), expected);
  EXPECT_EQ(VersionsMasked(EditSearch("Spock")), expected);
}

// No family is loaded, so the lists hold just the sentinel entries numbered 100. They are not
// SELECTED, because the empty race, parent and spouse fields of `empty` equal no option's number.
TEST_P(PersonForm, WritesTheWholeEmptyAddForm) {
  FormContent empty;
  empty.races = {{"100", "kein"}};
  empty.persons = {{"100", "niemand"}};
  empty.add = true;
  const std::string expected = PersonFormHead(kAddTitle) + Form(empty) + kFoot;
  EXPECT_EQ(AddForm(), expected);
  EXPECT_EQ(AddForm("&NummerFeld=3&Suchparameter=Spock"), expected) << "no parameter changes it";
}

// The order 8, 2, 3, 4 is not by number: the two Sareks stand together, the one with a given name
// first. Race 100 is left out of the race cell, and two real races are joined by a slash.
TEST_P(PersonForm, ListsSeveralEditHitsLinkingToTheEditForm) {
  Db().Run(kFamilySql);
  const std::string edit = "PersonAendernAuswaehlen";
  EXPECT_EQ(EditSearch("S%k"),
            EditPage(kTable + ResultRow(edit, "8", "Sarek, Junior", "Vulkanier") +
                     ResultRow(edit, "2", "Sarek", "Vulkanier") +
                     ResultRow(edit, "3", "Spock, S'chn T'gai", "Vulkanier / Mensch") +
                     ResultRow(edit, "4", "Sybok", "Vulkanier") + kTableEnd));
}

// `selected` lists values in the order of the options. An empty list means that the selection is
// there with nothing chosen, since SelectedIn returns "(no selection)" when it is missing.
struct SelectionCase {
  const char* what;
  const char* number;
  const char* field;
  std::vector<std::string> selected;
};

TEST_P(PersonForm, SelectsTheStoredChoices) {
  Db().Run(kFamilySql);
  // Person 9 has a father, 77, who does not exist, and Sybok gets a spouse, 88, who does not exist
  // either. The cases below expect different results: the father selects nothing, the spouse falls
  // back to 100.
  Db().Run(R"sql(
    INSERT INTO personen (person_no, name, rasse1, rasse2, vater, mutter) VALUES (9, 'Waise', 1, 1, 77, 100);
    INSERT INTO ehepartner (person_no, partner) VALUES (4, 88);
  )sql");
  const SelectionCase cases[] = {
      {"both races", "3", "Rasse1Feld", {"2"}},
      {"the second race", "3", "Rasse2Feld", {"1"}},
      {"the same race twice", "9", "Rasse2Feld", {"1"}},
      {"the sentinel race", "1", "Rasse2Feld", {"100"}},
      {"sex", "1", "GeschlechtFeld", {"w"}},
      {"capital M selects nothing", "4", "GeschlechtFeld", {}},
      {"NULL sex selects nothing", "8", "GeschlechtFeld", {}},
      {"marital status", "1", "FamilienstandFeld", {"h"}},
      {"an unknown letter selects nothing", "4", "FamilienstandFeld", {}},
      {"father 100 selects niemand", "1", "VaterFeld", {"100"}},
      {"a father naming nobody leaves every option plain", "9", "VaterFeld", {}},
      {"mother", "5", "MutterFeld", {"1"}},
      {"three siblings", "1", "GeschwisterFeld", {"4", "5", "6"}},
      {"no siblings", "4", "GeschwisterFeld", {}},
      {"a spouse", "2", "EhepartnerFeld", {"1"}},
      {"no spouse row selects niemand", "3", "EhepartnerFeld", {"100"}},
      {"a spouse no longer in the catalogue selects niemand", "4", "EhepartnerFeld", {"100"}},
  };
  for (const SelectionCase& c : cases) {
    EXPECT_EQ(SelectedIn(EditByNumber(c.number), c.field), c.selected) << c.what;
  }
  // Two spouse rows: the first the database returns, and only one.
  const auto spouse = SelectedIn(EditByNumber("1"), "EhepartnerFeld");
  // Stops the test here on a wrong count, because the next line reads the first element.
  ASSERT_EQ(spouse.size(), 1u);
  EXPECT_TRUE(spouse[0] == "2" || spouse[0] == "6") << spouse[0];
}

// The delete takes the sentinel race as well, so no option is left and the expected cell has
// neither selection nor the line break between them. The person lists still offer "niemand".
TEST_P(PersonForm, LeavesTheRaceCellEmptyWithoutRaces) {
  Db().Run("DELETE FROM rassen");
  FormContent empty;
  empty.persons = {{"100", "niemand"}};
  empty.add = true;
  EXPECT_EQ(AddForm(), PersonFormHead(kAddTitle) + Form(empty) + kFoot);
}

// A number that parses but finds nothing reports no entries; one that is empty or not whole gives
// head and foot only. Person 7 is in the table but counts as not found, since its second race, 55,
// has no row. The requests run while the array is being filled, before the loop compares.
TEST_P(PersonForm, FindsNoFormWhereNoRowMatches) {
  Db().Run(kFamilySql);
  const struct {
    const char* what;
    std::string page;
    std::string expected;
  } cases[] = {
      {"no name contains the text", EditSearch("Kirk"), EditPage(kNoEntries)},
      {"a second race that does not exist", EditSearch("Kaputt"), EditPage(kNoEntries)},
      {"a number naming nobody", EditByNumber("999"), EditPage(kNoEntries)},
      {"a number of a person with a missing race", EditByNumber("7"), EditPage(kNoEntries)},
      {"an empty number", EditByNumber(""), EditPage("")},
      {"a number that is no whole number", EditByNumber("1.5"), EditPage("")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.page, c.expected) << c.what;
  EXPECT_NE(EditByNumber("100").find(TextInput("NameFeld", "Dummy")), std::string::npos)
      << "the sentinel by number";
}

// In browser scope with the line that nobody is logged in.
TEST_P(PersonForm, ShowsHeadAndFootOnlyWhenLoggedOut) {
  LogOut();
  EXPECT_EQ(EditSearch("Spock"), EditPage(LoggedOut()));
  EXPECT_EQ(EditByNumber("3"), EditPage(LoggedOut()));
  EXPECT_EQ(AddForm(), PersonFormHead(kAddTitle) + LoggedOut() + kFoot);
}

INSTANTIATE_TEST_SUITE_P(Backends, PersonForm, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
