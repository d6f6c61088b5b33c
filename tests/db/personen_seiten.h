// Shared by the person page tests: the expected bytes of the person form head
// and of the person form's pieces, written out from the literals of the pages
// (never taken from the extension), the form body a browser posts, and small
// readers that pick one cell or one selection out of a page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue_pages.h"

namespace qorn_test::personen {

using namespace qorn_test::pages;

inline const std::string kSearchTitle = "Person suchen";
inline const std::string kEditTitle = "Person &auml;ndern";
inline const std::string kAddTitle = "Person hinzuf&uuml;gen";

// A form row; the "Geschwister" row opens BIG in its value cell and never closes it.
inline std::string FormRow(std::string_view label, std::string_view controls,
                           bool big_value_cell = false) {
  return "<TR><TD width=\"30%\" valign=\"top\"><BIG>" + std::string(label) +
         "</BIG></TD><TD width=\"70%\" valign=\"top\">" + (big_value_cell ? "<BIG>" : "") +
         std::string(controls) + "</TD></TR>";
}

inline std::string TextInput(std::string_view field, std::string_view value) {
  return "<INPUT Type=\"text\" ID=\"" + std::string(field) + "\" NAME=\"" + std::string(field) +
         "\" SIZE=\"50\" VALUE=\"" + std::string(value) + "\">";
}
inline std::string NumberInput(std::string_view value) {
  return "<INPUT Type=\"hidden\" ID=\"NummerFeld\" NAME=\"NummerFeld\" VALUE=\"" +
         std::string(value) + "\">";
}
inline const std::string kSiblingsHidden =
    "<INPUT Type=\"hidden\" ID=\"GeschwisterFeldVersteckt\" NAME=\"GeschwisterFeldVersteckt\" "
    "VALUE=\"\">";

inline std::string Option(std::string_view value, bool selected, std::string_view text) {
  return "<OPTION VALUE=\"" + std::string(value) + "\"" + (selected ? " SELECTED" : "") + ">" +
         std::string(text) + "</OPTION>";
}
inline std::string Select(std::string_view field, std::string_view size, std::string_view options,
                          bool multiple = false) {
  return "<SELECT ID=\"" + std::string(field) + "\" NAME=\"" + std::string(field) + "\" SIZE=\"" +
         std::string(size) + "\"" + (multiple ? " MULTIPLE" : "") + ">" + std::string(options) +
         "</SELECT>";
}

// One entry of a choice list: its number and its option text.
struct Choice {
  std::string number, text;
};
// The options of a race or person list; `selected` numbers carry SELECTED.
inline std::string Options(const std::vector<Choice>& list,
                           const std::vector<std::string>& selected = {}) {
  std::string out;
  for (const Choice& c : list) {
    bool chosen = false;
    for (const std::string& s : selected) chosen = chosen || s == c.number;
    out += Option(c.number, chosen, c.text);
  }
  return out;
}
// The fixed lists: the selected letter, or none.
inline std::string SexOptions(std::string_view selected = {}) {
  return Option("m", selected == "m", "m\xE4nnlich") + Option("w", selected == "w", "weiblich");
}
inline std::string MaritalStatusOptions(std::string_view selected = {}) {
  return Option("h", selected == "h", "verheiratet") + Option("l", selected == "l", "ledig") +
         Option("s", selected == "s", "geschieden") + Option("w", selected == "w", "verwitwet");
}

// What a person form shows; numbers as decimal text, empty for no choice.
struct FormContent {
  std::string number, name, given_name, born, died, rank, occupation, remark;
  std::vector<Choice> races, persons;  // the choice lists
  std::string race1, race2, sex, father, mother, marital_status, spouse;
  std::vector<std::string> siblings;
  bool add = false;  // sent as PersonHinzufuegenSpeichern
};

inline std::string Form(const FormContent& f) {
  std::string race_cell;
  if (!f.races.empty()) {
    race_cell = Select("Rasse1Feld", "1", Options(f.races, {f.race1})) + "<BR>" +
                Select("Rasse2Feld", "1", Options(f.races, {f.race2}));
  }
  const auto persons = [&](std::string_view field, const std::vector<std::string>& chosen,
                           bool multiple = false) {
    return f.persons.empty()
               ? std::string()
               : Select(field, multiple ? "5" : "1", Options(f.persons, chosen), multiple);
  };
  return "<FORM NAME=\"AktionsFormular\" ID=\"AktionsFormular\" ACTION=\"qornisapi.dll\" "
         "METHOD=\"POST\" TARGET=\"ergebnis\">" +
         kTable + FormRow("Name", NumberInput(f.number) + TextInput("NameFeld", f.name)) +
         FormRow("Vorname", TextInput("VornameFeld", f.given_name)) + FormRow("Rasse", race_cell) +
         FormRow("Geschlecht", Select("GeschlechtFeld", "1", SexOptions(f.sex))) +
         FormRow("Geburtsdatum", TextInput("GeburtsdatumFeld", f.born)) +
         FormRow("Todesdatum", TextInput("TodesdatumFeld", f.died)) +
         FormRow("Rang", TextInput("RangFeld", f.rank)) +
         FormRow("T&auml;tigkeit", TextInput("TaetigkeitFeld", f.occupation)) +
         FormRow("Vater", persons("VaterFeld", {f.father})) +
         FormRow("Mutter", persons("MutterFeld", {f.mother})) +
         FormRow("Geschwister", persons("GeschwisterFeld", f.siblings, true) + kSiblingsHidden,
                 true) +
         FormRow("Familienstand",
                 Select("FamilienstandFeld", "1", MaritalStatusOptions(f.marital_status))) +
         FormRow("Ehepartner", persons("EhepartnerFeld", {f.spouse})) +
         FormRow("Bemerkung", TextInput("BemerkungFeld", f.remark)) + kTableEnd +
         "<INPUT Type=\"hidden\" ID=\"Kommando\" NAME=\"Kommando\" VALUE=\"" +
         (f.add ? "PersonHinzufuegenSpeichern" : "PersonAendernSpeichern") + "\">" + "</FORM>" +
         "<A HREF=\"javascript:PersonSpeichern()\">"
         "<IMG SRC=\"/qornarchiv/buttons/speichern.gif\" BORDER=\"0\"></A>";
}

// A small family. Spock has two races, parents 2 and 1, one sibling, no
// spouse; Amanda has three siblings and two spouse rows; Sybok's letters are
// upper case or unknown; person 7's second race does not exist.
inline constexpr std::string_view kFamilySql = R"sql(
INSERT INTO rassen (rasse_id, bezeichnung, heimatwelt) VALUES (1, 'Mensch', 100), (2, 'Vulkanier', 100);
INSERT INTO personen (person_no, name, vorname, rasse1, rasse2, geschlecht, geburtsdatum, todesdatum,
                      rang, taetigkeit, vater, mutter, familienstand, bemerkung) VALUES
  (1, 'Grayson', 'Amanda', 1, 100, 'w', '2210', '2280', NULL, 'Lehrerin', 100, 100, 'h', NULL),
  (2, 'Sarek', NULL, 2, 100, 'm', NULL, NULL, 'Botschafter', NULL, 100, 100, 'h', NULL),
  (3, 'Spock', 'S''chn T''gai', 2, 1, 'm', '2230', NULL, 'Commander', 'Wissenschaftsoffizier',
   2, 1, 'l', 'Halb & halb <b>fett</b> "zitiert" &auml;'),
  (4, 'Sybok', NULL, 2, 100, 'M', NULL, NULL, NULL, NULL, 2, 100, 'x', NULL),
  (5, 'Burnham', 'Michael', 1, 100, 'w', NULL, NULL, NULL, NULL, 100, 1, 's', NULL),
  (6, 'Chapel', 'Christine', 1, 100, 'w', NULL, NULL, NULL, NULL, 100, 100, 'w', NULL),
  (7, 'Kaputt', NULL, 1, 55, NULL, NULL, NULL, NULL, NULL, 100, 100, NULL, NULL),
  (8, 'Sarek', 'Junior', 2, 100, NULL, NULL, NULL, NULL, NULL, 2, 100, NULL, NULL);
INSERT INTO geschwister (person_no, brusch) VALUES (3, 5), (1, 4), (1, 5), (1, 6);
INSERT INTO ehepartner (person_no, partner) VALUES (2, 1), (1, 2), (1, 6);
)sql";

// The choice lists of the person form over that family.
inline const std::vector<Choice> kFamilyRaces = {
    {"1", "Mensch"}, {"2", "Vulkanier"}, {"100", "kein"}};
inline const std::vector<Choice> kFamilyPersons = {{"1", "Grayson, Amanda"},
                                                   {"2", "Sarek"},
                                                   {"3", "Spock, S'chn T'gai"},
                                                   {"4", "Sybok"},
                                                   {"5", "Burnham, Michael"},
                                                   {"6", "Chapel, Christine"},
                                                   {"7", "Kaputt"},
                                                   {"8", "Sarek, Junior"},
                                                   {"100", "niemand"}};

// The sixteen fields a browser posts from the person form (Windows-1252).
struct PostedPerson {
  std::string number, name, given_name, race1, race2, sex, born, died, rank, occupation, father,
      mother, siblings, marital_status, spouse, remark;
};

inline std::string SaveBody(std::string_view command, const PostedPerson& p) {
  return "Kommando=" + std::string(command) + "&NummerFeld=" + UrlEncode(p.number) +
         "&NameFeld=" + UrlEncode(p.name) + "&VornameFeld=" + UrlEncode(p.given_name) +
         "&Rasse1Feld=" + UrlEncode(p.race1) + "&Rasse2Feld=" + UrlEncode(p.race2) +
         "&GeschlechtFeld=" + UrlEncode(p.sex) + "&GeburtsdatumFeld=" + UrlEncode(p.born) +
         "&TodesdatumFeld=" + UrlEncode(p.died) + "&RangFeld=" + UrlEncode(p.rank) +
         "&TaetigkeitFeld=" + UrlEncode(p.occupation) + "&VaterFeld=" + UrlEncode(p.father) +
         "&MutterFeld=" + UrlEncode(p.mother) +
         "&GeschwisterFeldVersteckt=" + UrlEncode(p.siblings) +
         "&FamilienstandFeld=" + UrlEncode(p.marital_status) +
         "&EhepartnerFeld=" + UrlEncode(p.spouse) + "&BemerkungFeld=" + UrlEncode(p.remark);
}

// The value cell of the detail row labelled `label`, or "(no row)".
inline std::string DetailCell(const std::string& page, std::string_view label) {
  const std::string open = "<TR><TD width=\"30%\" valign=\"top\"><BIG>" + std::string(label) +
                           "</BIG></TD><TD width=\"70%\" valign=\"top\"><BIG>";
  const auto start = page.find(open);
  if (start == std::string::npos) return "(no row)";
  const auto from = start + open.size();
  return page.substr(from, page.find("</BIG></TD></TR>", from) - from);
}

// The values of the options carrying SELECTED in the selection `field`,
// or {"(no selection)"} when the page holds none.
inline std::vector<std::string> SelectedIn(const std::string& page, std::string_view field) {
  const std::string open = "<SELECT ID=\"" + std::string(field) + "\"";
  const auto start = page.find(open);
  if (start == std::string::npos) return {"(no selection)"};
  const auto end = page.find("</SELECT>", start);
  std::vector<std::string> values;
  const std::string option = "<OPTION VALUE=\"";
  for (auto at = page.find(option, start); at < end; at = page.find(option, at + 1)) {
    const auto value_from = at + option.size();
    const auto value_end = page.find('"', value_from);
    if (page.compare(value_end + 1, 9, " SELECTED") == 0)
      values.push_back(page.substr(value_from, value_end - value_from));
  }
  return values;
}

}  // namespace qorn_test::personen
