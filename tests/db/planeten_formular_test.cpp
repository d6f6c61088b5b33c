// The planet form pages on every backend: the edit search, the edit form by
// number with its quadrant selection, and the empty add form.
#include <gtest/gtest.h>

#include <string>

#include "catalogue_pages.h"

namespace {

using qorn_test::Backend;
using qorn_test::BackendParamName;
using namespace qorn_test::pages;

const std::string kEditTitle = "Planet &auml;ndern";
const std::string kAddTitle = "Planet hinzuf&uuml;gen";

// The quadrant list with the option of `selected` marked ("" marks none).
std::string QuadrantOptions(const std::string& selected) {
  // The order here is the order of the options on the page. Code and label do not share a first
  // letter throughout: C stands for Gamma, so the letter cannot be derived from the label.
  const struct {
    const char* code;
    const char* label;
  } options[] = {{"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}, {"D", "Delta"}, {"K", "kein"}};
  std::string list = "<SELECT ID=\"QuadrantFeld\" NAME=\"QuadrantFeld\" SIZE=\"1\">";
  for (const auto& o : options) {
    // The comparison is exact and looks at the text, since `selected` is a std::string. "K" marks
    // kein, while "a" or "" equals no code and leaves the list without a marked option.
    list += std::string("<OPTION VALUE=\"") + o.code + "\"" +
            (selected == o.code ? " SELECTED" : "") + ">" + o.label + "</OPTION>";
  }
  return list + "</SELECT>";
}

// The values are put into the page unchanged, so a test has to give them already escaped and in
// the page's encoding, for example "&amp;" for an ampersand. Members left out of the braces are
// empty, which is what the add form relies on.
struct FormValues {
  std::string nummer, bezeichnung, klasse, quadrant, klima, monde;
};

std::string FormRow(const std::string& label, const std::string& controls) {
  return "<TR><TD width=\"30%\" valign=\"top\"><BIG>" + label +
         "</BIG></TD><TD width=\"70%\" valign=\"top\">" + controls + "</TD></TR>";
}

// The same name serves as ID and NAME. Only a text field gets a SIZE; a hidden one goes without.
std::string Input(const std::string& type, const std::string& name, const std::string& value) {
  const std::string size = type == "text" ? " SIZE=\"50\"" : "";
  return "<INPUT Type=\"" + type + "\" ID=\"" + name + "\" NAME=\"" + name + "\"" + size +
         " VALUE=\"" + value + "\">";
}

// The whole edit or add form with its save link.
std::string PlanetForm(const FormValues& v, const std::string& save_command) {
  // The planet's number travels in a hidden field within the Bezeichnung row, and the hidden
  // Kommando field decides whether the form updates or adds. The save link stands after the
  // closing form tag and works through a script call.
  return "<FORM NAME=\"AktionsFormular\" ID=\"AktionsFormular\" ACTION=\"qornisapi.dll\" "
         "METHOD=\"POST\" TARGET=\"ergebnis\">" +
         kTable +
         FormRow("Bezeichnung", Input("hidden", "NummerFeld", v.nummer) +
                                    Input("text", "BezeichnungFeld", v.bezeichnung)) +
         FormRow("Klasse", Input("text", "KlasseFeld", v.klasse)) +
         FormRow("Quadrant", QuadrantOptions(v.quadrant)) +
         FormRow("Klima", Input("text", "KlimaFeld", v.klima)) +
         FormRow("Monde", Input("text", "MondeFeld", v.monde)) + kTableEnd +
         "<INPUT Type=\"hidden\" ID=\"Kommando\" NAME=\"Kommando\" VALUE=\"" + save_command +
         "\"></FORM>" +
         "<A HREF=\"javascript:PlanetSpeichern()\"><IMG SRC=\"/qornarchiv/buttons/speichern.gif\" "
         "BORDER=\"0\"></A>";
}

// Without content this is the bare page of head and foot, as expected for a malformed number.
std::string EditPage(const std::string& content = {}) {
  return PlanetFormHead(kEditTitle) + content + kFoot;
}

using PlanetForms = CataloguePages;

TEST_P(PlanetForms, ShowsTheWholeEditFormOfOnePlanetByNumber) {
  // The row is stored in UTF-8 and expected back in one byte for each umlaut: C3 A4 becomes E4, C3
  // 9F becomes DF. A \x escape swallows all hex digits after it; here an h and a blank end it, but
  // a following letter from a to f would need a split literal.
  Db().Run(
      "insert into planeten values (7, 'Vulkan', 'M \"erd\xC3\xA4hnlich\"', 'A', "
      "'hei\xC3\x9F & trocken', 0)");
  const std::string expected = EditPage(
      PlanetForm({"7", "Vulkan", "M &quot;erd\xE4hnlich&quot;", "A", "hei\xDF &amp; trocken", "0"},
                 "PlanetAendernSpeichern"));
  EXPECT_EQ(VersionsMasked(Get("Kommando=PlanetAendernAuswaehlen&Nummer=7")),
            EditFormsVersioned(expected));
}

// NULL selects "kein"; a letter A to D selects its option; anything else,
// "K" and lower case included, selects nothing. Moons: NULL is empty, 0 is 0.
TEST_P(PlanetForms, OpensEachPlanetWithItsQuadrantSelectedAndItsMoons) {
  // The SQL columns are pasted into the insert as they stand, so they carry their own quotes and
  // can also say null. Planets 1 and 8 show the difference that matters: NULL selects kein, a
  // stored 'K' selects nothing.
  const struct {
    const char* id;
    const char* quadrant_sql;
    const char* monde_sql;
    const char* selected;
    const char* monde;
  } cases[] = {
      {"1", "null", "null", "K", ""}, {"2", "'A'", "0", "A", "0"},  {"3", "'B'", "2", "B", "2"},
      {"4", "'C'", "12", "C", "12"},  {"5", "'D'", "1", "D", "1"},  {"6", "'a'", "3", "", "3"},
      {"8", "'K'", "null", "", ""},   {"9", "'X'", "-5", "", "-5"},
  };
  // All rows are in place before the first form is opened, so each request has to pick its own
  // planet out of several.
  for (const auto& c : cases) {
    Db().Run(std::string("insert into planeten values (") + c.id + ", 'P" + c.id + "', null, " +
             c.quadrant_sql + ", null, " + c.monde_sql + ")");
  }
  for (const auto& c : cases) {
    const std::string expected = EditPage(PlanetForm(
        {c.id, std::string("P") + c.id, "", c.selected, "", c.monde}, "PlanetAendernSpeichern"));
    EXPECT_EQ(VersionsMasked(Get(std::string("Kommando=PlanetAendernAuswaehlen&Nummer=") + c.id)),
              EditFormsVersioned(expected))
        << "quadrant " << c.quadrant_sql << ", monde " << c.monde_sql;
  }
}

TEST_P(PlanetForms, EditSearchShowsOneMatchAsFormAndSeveralAsListOfEditLinks) {
  Db().Run(
      "insert into planeten values (1, 'Romulus', null, 'B', null, 2);"
      "insert into planeten values (2, 'Remus', null, null, null, null);"
      "insert into planeten values (3, 'Vulkan', null, 'X', null, 0);"
      "insert into planeten values (4, 'Rigel', 'M', 'A', null, 1)");
  // One hit opens the form, several give a list. "R" finds Remus, Rigel and Romulus, and "mul"
  // only Romulus, as the text may stand anywhere in the name. "%e_u" fits e, m, u in Remus. A
  // quadrant that is NULL or unknown, as with Remus and Vulkan, gives an empty last column in the
  // list, though the form tells the two apart.
  const struct {
    const char* search;
    std::string content;
  } cases[] = {
      {"Vul", PlanetForm({"3", "Vulkan", "", "", "", "0"}, "PlanetAendernSpeichern")},
      {"R", kTable + ResultRow("PlanetAendernAuswaehlen", "2", "Remus", "") +
                ResultRow("PlanetAendernAuswaehlen", "4", "Rigel", "Alpha-Quadrant") +
                ResultRow("PlanetAendernAuswaehlen", "1", "Romulus", "Beta-Quadrant") + kTableEnd},
      // Everything but the sentinel, by name.
      {"", kTable + ResultRow("PlanetAendernAuswaehlen", "2", "Remus", "") +
               ResultRow("PlanetAendernAuswaehlen", "4", "Rigel", "Alpha-Quadrant") +
               ResultRow("PlanetAendernAuswaehlen", "1", "Romulus", "Beta-Quadrant") +
               ResultRow("PlanetAendernAuswaehlen", "3", "Vulkan", "") + kTableEnd},
      {"Dummy", kNoEntries},
      {"mul", PlanetForm({"1", "Romulus", "", "B", "", "2"}, "PlanetAendernSpeichern")},
      {"vul", kNoEntries},  // letter case counts
      {"%e_u", PlanetForm({"2", "Remus", "", "K", "", ""}, "PlanetAendernSpeichern")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionsMasked(
                  Post("Kommando=PlanetAendern&Suchparameter=" + qorn_test::UrlEncode(c.search))),
              EditFormsVersioned(EditPage(c.content)))
        << "search " << c.search;
  }
}

TEST_P(PlanetForms, EditByNumberShowsTheSentinelAndNothingForUnknownOrMalformedNumbers) {
  // No planet is inserted, so 100 is the one number that opens a form, although the search for
  // "Dummy" finds nothing. A well-formed unknown number says that there are no entries; a
  // malformed one shows no content at all. The last number has twenty digits and is beyond the
  // 64-bit range, so it counts as malformed.
  const struct {
    const char* nummer;
    std::string content;
  } cases[] = {
      {"100", PlanetForm({"100", "Dummy", "", "K", "", ""}, "PlanetAendernSpeichern")},
      {"999", kNoEntries},
      {"", ""},
      {"7a", ""},
      {"1.0", ""},
      {"99999999999999999999", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        VersionsMasked(Get(std::string("Kommando=PlanetAendernAuswaehlen&Nummer=") + c.nummer)),
        EditFormsVersioned(EditPage(c.content)))
        << "Nummer " << c.nummer;
  }
}

// The form needs no connection: logged out it is shown all the same, except
// in browser scope, where it says instead that nobody is logged in, as its
// save would.
TEST_P(PlanetForms, AddFormIsEmptyAndShownLoggedInAndLoggedOut) {
  // With all values empty no quadrant is marked, not even kein, unlike the edit form of a planet
  // whose quadrant is NULL.
  const std::string expected =
      PlanetFormHead(kAddTitle) + PlanetForm({}, "PlanetHinzufuegenSpeichern") + kFoot;
  EXPECT_EQ(Post("Kommando=PlanetHinzufuegen"), expected);
  LogOut();
  // The posted number 5 must not turn up in the form: the expected page still has an empty
  // NummerFeld.
  EXPECT_EQ(Post("Kommando=PlanetHinzufuegen&NummerFeld=5"),
            InBrowserScope() ? PlanetFormHead(kAddTitle) + kLoggedOut + kFoot : expected);
}

// In browser scope with the line that nobody is logged in.
TEST_P(PlanetForms, LoggedOutEditPagesHoldHeadAndFootOnly) {
  // This planet would match both requests below, so the missing form can only come from the
  // logout.
  Db().Run("insert into planeten values (1, 'Romulus', null, 'B', null, 2)");
  LogOut();
  EXPECT_EQ(Post("Kommando=PlanetAendern&Suchparameter=Rom"), EditPage(LoggedOut()));
  EXPECT_EQ(Get("Kommando=PlanetAendernAuswaehlen&Nummer=1"), EditPage(LoggedOut()));
}

// The suite name must be the one written in TEST_P. PlanetForms is just another name for
// CataloguePages, but the test macros go by the name as spelled.
INSTANTIATE_TEST_SUITE_P(Backends, PlanetForms, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
