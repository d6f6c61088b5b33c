// The person form and its pages: the edit search (a list of persons whose
// name contains the search text, or the form at once for one), the edit form
// of one person by number, and the empty form for a new person. Its queries run
// in a fixed order on the request's one connection, each result closed after
// its selection: race list, person list for the father, for the mother, the
// sibling set, the person list for the siblings, the spouse number, the person
// list for the spouse. A list query that fails or finds nothing leaves out its
// selection only.
#include "operationen/personen.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "operationen/handler.h"

namespace operationen::personen {
namespace {

// Which options of a choice list carry " SELECTED". Numbers are equal when
// their decimal texts are equal; a single selection selects at most one
// option, the sibling list every option in the sibling set.
class Chosen {
 public:
  static Chosen Nothing() { return Chosen({}, false); }
  // Empty text (an unknown number) selects nothing.
  static Chosen One(std::string number) {
    std::vector<std::string> numbers;
    if (!number.empty()) numbers.push_back(std::move(number));
    return Chosen(std::move(numbers), false);
  }
  static Chosen Each(std::vector<std::string> numbers) { return Chosen(std::move(numbers), true); }

  // Whether the option with this number is selected; a single selection is used up by it.
  bool Takes(const std::string& number) {
    if (std::find(numbers_.begin(), numbers_.end(), number) == numbers_.end()) return false;
    if (!multiple_) numbers_.clear();
    return true;
  }

 private:
  Chosen(std::vector<std::string> numbers, bool multiple)
      : numbers_(std::move(numbers)), multiple_(multiple) {}
  std::vector<std::string> numbers_;
  bool multiple_;
};

// Pieces 1 to 5 of an option of the race or person lists.
void OptionOpen(Page& page, const std::string& number, Chosen& chosen) {
  page += "<OPTION VALUE=\"";
  page += number;
  page += '"';
  if (chosen.Takes(number)) page += " SELECTED";
  page += '>';
}
constexpr std::string_view kOptionClose = "</OPTION>";
constexpr std::string_view kSelectClose = "</SELECT>";

// The race options from the first row of the list to the last; the sentinel reads "kein".
void RaceOptions(Page& page, Query& races, Chosen chosen) {
  for (races.MoveFirst(); !races.AtEnd(); races.MoveNext()) {
    OptionOpen(page, races.ColumnText("ZRrasse_id", Form::Integer), chosen);
    if (races.ColumnEquals("ZRbezeichnung", kSentinelName)) page += "kein";
    else races.AppendColumn(page, "ZRbezeichnung");
    page += kOptionClose;
  }
}

// Both race selections from one run of the race list.
void RaceSelections(Page& page, Database& database, const Query* person) {
  Query races(database);
  if (!races.Open(kRaceListQuery) || races.CountRecords() == 0) return;
  page += "<SELECT ID=\"Rasse1Feld\" NAME=\"Rasse1Feld\" SIZE=\"1\">";
  RaceOptions(page, races,
              person ? Chosen::One(person->ColumnText("R1rasse_id", Form::Integer))
                     : Chosen::Nothing());
  page += kSelectClose;
  page += "<BR><SELECT ID=\"Rasse2Feld\" NAME=\"Rasse2Feld\" SIZE=\"1\">";
  RaceOptions(page, races,
              person ? Chosen::One(person->ColumnText("R2rasse_id", Form::Integer))
                     : Chosen::Nothing());
  page += kSelectClose;
}

// One person selection from a fresh run of the person list; the sentinel reads "niemand".
void PersonSelection(Page& page, Database& database, std::string_view opening, Chosen chosen) {
  Query persons(database);
  if (!persons.Open(kPersonListQuery) || persons.CountRecords() == 0) return;
  page += opening;
  for (persons.MoveFirst(); !persons.AtEnd(); persons.MoveNext()) {
    OptionOpen(page, persons.ColumnText("ZPperson_no", Form::Integer), chosen);
    if (persons.ColumnEquals("ZPname", kSentinelName)) page += "niemand";
    else persons.AppendColumn(page, "ZPname");
    if (!persons.IsNull("ZPvorname")) {
      page += ", ";
      persons.AppendColumn(page, "ZPvorname");
    }
    page += kOptionClose;
  }
  page += kSelectClose;
}

// The numbers of the person's siblings; empty when the query fails.
std::vector<std::string> SiblingSet(Database& database, const Query& person) {
  std::vector<std::string> numbers;
  Query siblings(database);
  if (!siblings.Open(kSiblingNumbersQuery,
                     {Bound::Number(person.ColumnText("Pperson_no", Form::Integer))}) ||
      siblings.CountRecords() == 0)
    return numbers;
  for (siblings.MoveFirst(); !siblings.AtEnd(); siblings.MoveNext())
    numbers.push_back(siblings.ColumnText("ZPperson_no", Form::Integer));
  return numbers;
}

// The spouse's number: "100" (the sentinel "niemand") without a spouse row,
// the first row's number otherwise, empty when the query fails.
std::string SpouseNumber(Database& database, const Query& person) {
  Query spouse(database);
  if (!spouse.Open(kSpouseNumberQuery,
                   {Bound::Number(person.ColumnText("Pperson_no", Form::Integer))}))
    return {};
  if (spouse.CountRecords() == 0) return std::string(kNoneNumber);
  spouse.MoveFirst();
  return spouse.ColumnText("ZPperson_no", Form::Integer);
}

struct LetterOption {
  std::string_view code;  // the stored letter, compared exactly
  std::string_view plain;
  std::string_view selected;
};

// The sex options. "männlich" carries the raw byte 0xE4, not an entity.
constexpr LetterOption kSexOptions[] = {
    {"m", "<OPTION VALUE=\"m\">m\xE4" "nnlich</OPTION>",
     "<OPTION VALUE=\"m\" SELECTED>m\xE4" "nnlich</OPTION>"},
    {"w", "<OPTION VALUE=\"w\">weiblich</OPTION>",
     "<OPTION VALUE=\"w\" SELECTED>weiblich</OPTION>"},
};
constexpr LetterOption kMaritalStatusOptions[] = {
    {"h", "<OPTION VALUE=\"h\">verheiratet</OPTION>",
     "<OPTION VALUE=\"h\" SELECTED>verheiratet</OPTION>"},
    {"l", "<OPTION VALUE=\"l\">ledig</OPTION>", "<OPTION VALUE=\"l\" SELECTED>ledig</OPTION>"},
    {"s", "<OPTION VALUE=\"s\">geschieden</OPTION>",
     "<OPTION VALUE=\"s\" SELECTED>geschieden</OPTION>"},
    {"w", "<OPTION VALUE=\"w\">verwitwet</OPTION>",
     "<OPTION VALUE=\"w\" SELECTED>verwitwet</OPTION>"},
};

// A fixed letter selection; the stored letter, if it is one of them, selected.
template <std::size_t N>
void LetterSelection(Page& page, std::string_view opening, const LetterOption (&options)[N],
                     const Query* person, std::string_view alias) {
  page += opening;
  for (const LetterOption& option : options) {
    const bool selected = person != nullptr && person->ColumnEquals(alias, option.code);
    page += selected ? option.selected : option.plain;
  }
  page += kSelectClose;
}

// A text or hidden input holding the stored value, or nothing on the empty form.
void StoredInput(Page& page, std::string_view opening, const Query* person,
                 std::string_view alias, Form form = Form::Text) {
  InputField(page, opening, person ? person->ColumnText(alias, form) : std::string());
}

Chosen StoredChoice(const Query* person, std::string_view alias) {
  return person ? Chosen::One(person->ColumnText(alias, Form::Integer)) : Chosen::Nothing();
}

void TextRow(Page& page, std::string_view label, std::string_view opening, const Query* person,
             std::string_view alias) {
  FormRowOpen(page, label);
  StoredInput(page, opening, person, alias);
  FormRowClose(page);
}

// The fourteen rows, for the person's row or (person == nullptr) for nobody.
void FormRows(Page& page, Database& database, const Query* person) {
  FormRowOpen(page, "Name");
  StoredInput(page, "<INPUT Type=\"hidden\" ID=\"NummerFeld\" NAME=\"NummerFeld\" VALUE=\"",
              person, "Pperson_no", Form::Integer);
  StoredInput(page, "<INPUT Type=\"text\" ID=\"NameFeld\" NAME=\"NameFeld\" SIZE=\"50\" VALUE=\"",
              person, "Pname");
  FormRowClose(page);
  TextRow(page, "Vorname",
          "<INPUT Type=\"text\" ID=\"VornameFeld\" NAME=\"VornameFeld\" SIZE=\"50\" VALUE=\"",
          person, "Pvorname");

  FormRowOpen(page, "Rasse");
  RaceSelections(page, database, person);
  FormRowClose(page);

  FormRowOpen(page, "Geschlecht");
  LetterSelection(page, "<SELECT ID=\"GeschlechtFeld\" NAME=\"GeschlechtFeld\" SIZE=\"1\">",
                  kSexOptions, person, "Pgeschlecht");
  FormRowClose(page);

  TextRow(page, "Geburtsdatum",
          "<INPUT Type=\"text\" ID=\"GeburtsdatumFeld\" NAME=\"GeburtsdatumFeld\" SIZE=\"50\" "
          "VALUE=\"",
          person, "Pgeburtsdatum");
  TextRow(page, "Todesdatum",
          "<INPUT Type=\"text\" ID=\"TodesdatumFeld\" NAME=\"TodesdatumFeld\" SIZE=\"50\" VALUE=\"",
          person, "Ptodesdatum");
  TextRow(page, "Rang",
          "<INPUT Type=\"text\" ID=\"RangFeld\" NAME=\"RangFeld\" SIZE=\"50\" VALUE=\"", person,
          "Prang");
  TextRow(page, "T&auml;tigkeit",
          "<INPUT Type=\"text\" ID=\"TaetigkeitFeld\" NAME=\"TaetigkeitFeld\" SIZE=\"50\" VALUE=\"",
          person, "Ptaetigkeit");

  FormRowOpen(page, "Vater");
  PersonSelection(page, database, "<SELECT ID=\"VaterFeld\" NAME=\"VaterFeld\" SIZE=\"1\">",
                  StoredChoice(person, "Pvater"));
  FormRowClose(page);
  FormRowOpen(page, "Mutter");
  PersonSelection(page, database, "<SELECT ID=\"MutterFeld\" NAME=\"MutterFeld\" SIZE=\"1\">",
                  StoredChoice(person, "Pmutter"));
  FormRowClose(page);

  FormRowOpen(page, "Geschwister");
  page += "<BIG>";  // this one value cell opens BIG and never closes it
  PersonSelection(
      page, database,
      "<SELECT ID=\"GeschwisterFeld\" NAME=\"GeschwisterFeld\" SIZE=\"5\" MULTIPLE>",
      person ? Chosen::Each(SiblingSet(database, *person)) : Chosen::Nothing());
  page += "<INPUT Type=\"hidden\" ID=\"GeschwisterFeldVersteckt\" "
          "NAME=\"GeschwisterFeldVersteckt\" VALUE=\"\">";
  FormRowClose(page);

  FormRowOpen(page, "Familienstand");
  LetterSelection(page,
                  "<SELECT ID=\"FamilienstandFeld\" NAME=\"FamilienstandFeld\" SIZE=\"1\">",
                  kMaritalStatusOptions, person, "Pfamilienstand");
  FormRowClose(page);

  FormRowOpen(page, "Ehepartner");
  PersonSelection(page, database,
                  "<SELECT ID=\"EhepartnerFeld\" NAME=\"EhepartnerFeld\" SIZE=\"1\">",
                  person ? Chosen::One(SpouseNumber(database, *person)) : Chosen::Nothing());
  FormRowClose(page);

  TextRow(page, "Bemerkung",
          "<INPUT Type=\"text\" ID=\"BemerkungFeld\" NAME=\"BemerkungFeld\" SIZE=\"50\" VALUE=\"",
          person, "Pbemerkung");
}

void WriteForm(Page& page, Database& database, const Query* person, SaveCommand command) {
  ActionFormOpen(page);
  FormRows(page, database, person);
  ActionFormClose(page, command);
  SaveButton(page, FormScript::PersonSpeichern);
}

}  // namespace

void PersonEditForm(Page& page, Database& database, const Query& person) {
  WriteForm(page, database, &person, SaveCommand::PersonAendernSpeichern);
}

void EmptyPersonForm(Page& page, Database& database) {
  WriteForm(page, database, nullptr, SaveCommand::PersonHinzufuegenSpeichern);
}

}  // namespace operationen::personen

namespace operationen {

using personen::kPersons;

constexpr std::string_view kEditTitle = "Person &auml;ndern";

Page PersonAendern(const ParameterList& p) { return EditSearchPage(kEditTitle, kPersons, p); }
Page PersonAendernAuswaehlen(const ParameterList& p) {
  return EditNumberPage(kEditTitle, kPersons, p);
}

// The add form needs a connection for its choice lists.
Page PersonHinzufuegen(const ParameterList&) {
  Page page;
  PersonFormHead(page, "Person hinzuf&uuml;gen");
  Database database;
  if (database.OpenConnection()) personen::EmptyPersonForm(page, database);
  PageFoot(page);
  return page;
}

}  // namespace operationen
