// The page frame and shared fragments, byte for byte, and the escaping of
// database values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "expected_pages.h"
#include "operationen/personen/formularskript.h"
#include "operationen/personen/wortschatz.h"
#include "operationen/planeten/formularskript.h"
#include "operationen/planeten/wortschatz.h"
#include "operationen/rahmen/fragmente.h"
#include "operationen/rassen/wortschatz.h"
#include "operationen/schiffe/wortschatz.h"

namespace {

using namespace operationen;

// Counts CR LF pairs only; a bare LF does not add to the total. Stepping two past each hit moves
// the search behind the pair just counted, otherwise find would return the same position forever.
// "a\r\n\r\n" is hit at 1 and 3, so it gives 2.
std::size_t CrLfCount(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; (i = s.find("\r\n", i)) != std::string::npos; i += 2) ++n;
  return n;
}

using qorn_test::pages::kBody;
using qorn_test::pages::kFoot;
using qorn_test::pages::kPersonScript;
using qorn_test::pages::kPlanetScript;
using qorn_test::pages::kStyle;
using qorn_test::pages::kToLoginPage;
using qorn_test::pages::kToStartPage;

// PageHead appends the style sheet, the opening body part and the title, and closes the heading
// itself, so the caller goes on directly with the page's content.
TEST(PageHead, IsTheStyleSheetTheBodyColoursAndTheTitle) {
  Page page;
  PageHead(page, "Planet suchen");
  EXPECT_EQ(page, kStyle + kBody + "Planet suchen</H1>");
  // The comparison above would still pass if the expected texts and the page had lost their CRs
  // together. The count catches that, because it looks for real CR LF pairs.
  EXPECT_EQ(CrLfCount(page), 5u);

  // An empty title leaves no gap and drops no tag: the closing H1 is still written.
  Page untitled;
  PageHead(untitled, "");
  EXPECT_EQ(untitled, kStyle + kBody + "</H1>");
}

// FormHead differs from PageHead only in the script, which must come after the style sheet and
// before the body. The character reference in the title reaches the page unchanged.
TEST(PersonFormHead, CarriesTheSiblingScriptInTheHead) {
  Page page;
  FormHead(page, personen::kFormScript, "Person &auml;ndern");
  EXPECT_EQ(page, kStyle + kPersonScript + kBody + "Person &auml;ndern</H1>");
  // Five of these line ends belong to the frame, as counted for PageHead, so the person script
  // brings 18 of its own.
  EXPECT_EQ(CrLfCount(page), 23u);
}

TEST(PlanetFormHead, CarriesTheSubmitScriptInTheHead) {
  Page page;
  FormHead(page, planeten::kFormScript, "Planet hinzuf&uuml;gen");
  EXPECT_EQ(page, kStyle + kPlanetScript + kBody + "Planet hinzuf&uuml;gen</H1>");
  // Again five from the frame, which leaves six for the planet script.
  EXPECT_EQ(CrLfCount(page), 11u);
}

// RedirectPage chooses its text by the flag: true leads to the start page, false to the login
// page.
TEST(PageFrame, FootAndRedirectPagesAreFixedTexts) {
  Page foot, start, login;
  PageFoot(foot);
  RedirectPage(start, true);
  RedirectPage(login, false);
  EXPECT_EQ(foot, kFoot);
  EXPECT_EQ(start, kToStartPage);
  EXPECT_EQ(login, kToLoginPage);
}

TEST(DetailRow, WritesLabelAndValueCellsInBothWidths) {
  Page normal, spaceship;
  DetailRow(normal, "Klasse", "M");
  DetailRow(spaceship, "Klasse", "M", RowWidth::Wide);
  EXPECT_EQ(normal,
            "<TR><TD width=\"30%\" valign=\"top\"><BIG>Klasse</BIG></TD>"
            "<TD width=\"70%\" valign=\"top\"><BIG>M</BIG></TD></TR>");
  EXPECT_EQ(spaceship,
            "<TR><TD width=\"40%\" valign=\"top\"><BIG>Klasse</BIG></TD>"
            "<TD width=\"60%\" valign=\"top\"><BIG>M</BIG></TD></TR>");
  EXPECT_EQ(std::string(TableOpen) + std::string(TableClose),
            "<TABLE Border=\"0\" width=\"100%\"></TABLE>");
}

// These functions only append to the page, so the order of the calls is the order of the markup.
// FormRowOpen ends inside the still open second cell, the control goes there, and FormRowClose
// ends the cell and the row.
TEST(FormRow, LeavesTheControlOutsideBig) {
  Page page;
  FormRowOpen(page, "Klima");
  TextInput(page, "KlimaFeld", "mild");
  FormRowClose(page);
  EXPECT_EQ(page,
            "<TR><TD width=\"30%\" valign=\"top\"><BIG>Klima</BIG></TD>"
            "<TD width=\"70%\" valign=\"top\">"
            "<INPUT Type=\"text\" ID=\"KlimaFeld\" NAME=\"KlimaFeld\" SIZE=\"50\" VALUE=\"mild\">"
            "</TD></TR>");
}

// A double quote in a stored value would end the VALUE attribute early, so the value is escaped on
// its way into the control. T<o"r becomes T&lt;o&quot;r.
TEST(FormControls, WriteTheFieldNameAsIdAndNameAndEscapeTheValue) {
  Page text, hidden, single, multiple, options;
  TextInput(text, "NameFeld", "T<o\"r");
  HiddenInput(hidden, "NummerFeld", "17");
  SelectionOpen(single, "VaterFeld");
  SelectionClose(single);
  // Left open on purpose of the comparison: the expected text ends with the opening tag. The
  // caller passes the visible number of lines as text, while SelectionOpen fixes it at 1.
  MultipleSelectionOpen(multiple, "GeschwisterFeld", "5");
  Option(options, "A", false, "Alpha");
  Option(options, "B", true, "Beta");
  // OptionOpen and OptionClose are the two halves of Option, for a caller that builds the label
  // itself in between. The result has the same form as the one-call version.
  OptionOpen(options, "7", true);
  options += "Tor";
  OptionClose(options);
  EXPECT_EQ(text,
            "<INPUT Type=\"text\" ID=\"NameFeld\" NAME=\"NameFeld\" SIZE=\"50\" "
            "VALUE=\"T&lt;o&quot;r\">");
  EXPECT_EQ(hidden, "<INPUT Type=\"hidden\" ID=\"NummerFeld\" NAME=\"NummerFeld\" VALUE=\"17\">");
  EXPECT_EQ(single, "<SELECT ID=\"VaterFeld\" NAME=\"VaterFeld\" SIZE=\"1\"></SELECT>");
  EXPECT_EQ(multiple,
            "<SELECT ID=\"GeschwisterFeld\" NAME=\"GeschwisterFeld\" SIZE=\"5\" MULTIPLE>");
  EXPECT_EQ(options,
            "<OPTION VALUE=\"A\">Alpha</OPTION><OPTION VALUE=\"B\" SELECTED>Beta</OPTION>"
            "<OPTION VALUE=\"7\" SELECTED>Tor</OPTION>");
}

// RecordLink and ResultRowOpen must lead to the same address for a command. They differ in the
// look: the row sets the name in BIG inside the link and puts it in a cell of half the width.
TEST(RecordLink, PointsToTheLinkTargetOfEachCommand) {
  const struct {
    LinkCommand command;
    // The part of the address between the library's name and the record number. The number follows
    // the last equals sign directly, so 17 gives "...&Nummer=17".
    const char* target;
  } cases[] = {
      {commands::PersonSuchenAuswaehlen, "?Kommando=PersonSuchenAuswaehlen&Nummer="},
      {commands::PersonAendernAuswaehlen, "?Kommando=PersonAendernAuswaehlen&Nummer="},
      {commands::PlanetSuchenAuswaehlen, "?Kommando=PlanetSuchenAuswaehlen&Nummer="},
      {commands::PlanetAendernAuswaehlen, "?Kommando=PlanetAendernAuswaehlen&Nummer="},
      {commands::RasseSuchenAuswaehlen, "?Kommando=RasseSuchenAuswaehlen&Nummer="},
      {commands::SchiffSuchenAuswaehlen, "?Kommando=SchiffSuchenAuswaehlen&Nummer="},
  };
  for (const auto& c : cases) {
    Page link, row;
    RecordLink(link, c.command, "17", "Vulkor");
    EXPECT_EQ(link, std::string("<A HREF=\"qornisapi.dll") + c.target +
                        "17\" CLASS=\"verweis\">Vulkor</A>");
    // ResultRowOpen stops inside the link, ResultRowMiddle closes it and opens the second cell,
    // and ResultRowClose ends the row. Leaving one out or swapping them breaks the nesting of the
    // tags.
    ResultRowOpen(row, c.command, "17");
    row += "Vulkor";
    ResultRowMiddle(row);
    row += "Alpha-Quadrant";
    ResultRowClose(row);
    EXPECT_EQ(row, std::string("<TR><TD width=\"50%\"><A HREF=\"qornisapi.dll") + c.target +
                       "17\" CLASS=\"verweis\"><BIG>Vulkor</BIG></A></TD>"
                       "<TD width=\"50%\"><BIG>Alpha-Quadrant</BIG></TD></TR>");
  }
}

// ActionFormOpen opens the form and the table in one go, so only table rows may follow.
// ActionFormClose ends the table first and then writes the hidden Kommando field, which keeps that
// field inside the form but outside the table.
TEST(ActionForm, PostsIntoTheResultFrameWithTheHiddenSaveCommand) {
  const struct {
    SaveCommand command;
    const char* value;
  } cases[] = {
      {commands::PersonAendernSpeichern, "PersonAendernSpeichern"},
      {commands::PersonHinzufuegenSpeichern, "PersonHinzufuegenSpeichern"},
      {commands::PlanetAendernSpeichern, "PlanetAendernSpeichern"},
      {commands::PlanetHinzufuegenSpeichern, "PlanetHinzufuegenSpeichern"},
  };
  for (const auto& c : cases) {
    Page page;
    ActionFormOpen(page);
    page += "ROWS";
    ActionFormClose(page, c.command);
    EXPECT_EQ(page,
              std::string("<FORM NAME=\"AktionsFormular\" ID=\"AktionsFormular\" "
                          "ACTION=\"qornisapi.dll\" METHOD=\"POST\" TARGET=\"ergebnis\">"
                          "<TABLE Border=\"0\" width=\"100%\">ROWS</TABLE>"
                          "<INPUT Type=\"hidden\" ID=\"Kommando\" NAME=\"Kommando\" VALUE=\"") +
                  c.value + "\"></FORM>");
  }
}

// SaveButton takes the same kFormScript constant as FormHead. A page has to hand the same one to
// both, or its button calls a function that belongs to the other form.
TEST(SaveButton, RunsTheFormScriptOfTheHead) {
  Page person, planet;
  SaveButton(person, personen::kFormScript);
  SaveButton(planet, planeten::kFormScript);
  const std::string image = "<IMG SRC=\"/qornarchiv/buttons/speichern.gif\" BORDER=\"0\"></A>";
  EXPECT_EQ(person, "<A HREF=\"javascript:PersonSpeichern()\">" + image);
  EXPECT_EQ(planet, "<A HREF=\"javascript:PlanetSpeichern()\">" + image);
}

TEST(SingleLines, AreTheFixedMessages) {
  EXPECT_EQ(NoEntriesLine, "<BIG>Keine Eintr&auml;ge gefunden</BIG>");
  EXPECT_EQ(SavedLine, "<BIG>Eintrag gespeichert</BIG>");
  EXPECT_EQ(NotSavedLine, "<BIG>Eintrag konnte nicht gespeichert werden</BIG>");
  // The links and the form action expected in the tests above carry this same name, so a change
  // here changes those addresses too.
  EXPECT_EQ(ScriptName, "qornisapi.dll");
}

// Only the less-than sign, the double quote and a bare ampersand are replaced; the greater-than
// sign and the apostrophe stay. An ampersand is kept if a complete reference follows: a name,
// decimal digits or x with hex digits, ended by a semicolon. So "&auml;" stays, while "&auml"
// without its semicolon becomes "&amp;auml".
TEST(AppendEscaped, EscapesMarkupButKeepsCharacterReferences) {
  const struct {
    // Held as std::string, not as a char pointer, so that the row with a NUL inside keeps its full
    // five bytes. Bytes above 127 such as \xFC pass through as they are.
    std::string stored;
    std::string written;
  } cases[] = {
      {"", ""},
      {"M\xFCller", "M\xFCller"},
      {"<b>fett</b>", "&lt;b>fett&lt;/b>"},
      {"Sag \"Hallo\"", "Sag &quot;Hallo&quot;"},
      {"O'Brien > 3", "O'Brien > 3"},
      {"Gr&ouml;&szlig;e", "Gr&ouml;&szlig;e"},
      {"&#228;&#xE4;&#XE4;", "&#228;&#xE4;&#XE4;"},
      {"A & B", "A &amp; B"},
      {"&", "&amp;"},
      {"&auml", "&amp;auml"},
      {"&#;&#x;&;", "&amp;#;&amp;#x;&amp;;"},
      {"&#12a;", "&amp;#12a;"},
      {"&1abc;", "&amp;1abc;"},
      {"&&lt;", "&amp;&lt;"},
      {"<script>alert(1)</script>", "&lt;script>alert(1)&lt;/script>"},
      {std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) {
    // Starting with a character already on the page shows that AppendEscaped adds to the text and
    // does not replace it.
    Page page = "x";
    AppendEscaped(page, c.stored);
    EXPECT_EQ(page, "x" + c.written) << c.stored;
  }
}

}  // namespace
