// The person form and its pages: the edit search (a list of persons whose
// name contains the search text, or the form at once for one), the edit form
// of one person by number, and the empty form for a new person. Its queries run
// in a fixed order on the request's one connection, each result closed after
// its selection: race list, person list for the father, for the mother, the
// sibling set, the person list for the siblings, the spouse number, the person
// list for the spouse. A list query that fails or finds nothing leaves out its
// selection only.
#include "operationen/personen/personen.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "operationen/personen/befehle.h"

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

// The option a stored number selects; nothing on the empty form.
Chosen StoredChoice(const Query* person, std::string_view alias) {
  return person ? Chosen::One(person->ColumnText(alias, Form::Integer)) : Chosen::Nothing();
}

// The race options from the first row of the list to the last; the sentinel reads "kein".
void RaceOptions(Page& page, Query& races, Chosen chosen) {
  for (races.MoveFirst(); !races.AtEnd(); races.MoveNext()) {
    const std::string number = races.ColumnText("ZRrasse_id", Form::Integer);
    OptionOpen(page, number, chosen.Takes(number));
    if (races.ColumnEquals("ZRbezeichnung", kSentinelName)) page += "kein";
    else races.AppendColumn(page, "ZRbezeichnung");
    OptionClose(page);
  }
}

// Both race selections from one run of the race list.
void RaceSelections(Page& page, Database& database, const Query* person) {
  Query races(database);
  if (!races.Open(kRaceListQuery) || races.CountRecords() == 0) return;
  SelectionOpen(page, parameter::Rasse1Feld);
  RaceOptions(page, races, StoredChoice(person, "R1rasse_id"));
  SelectionClose(page);
  page += "<BR>";
  SelectionOpen(page, parameter::Rasse2Feld);
  RaceOptions(page, races, StoredChoice(person, "R2rasse_id"));
  SelectionClose(page);
}

// One person selection from a fresh run of the person list; the sentinel reads
// "niemand". The sibling selection shows five rows and takes several.
void PersonSelection(Page& page, Database& database, std::string_view field, Chosen chosen) {
  Query persons(database);
  if (!persons.Open(kPersonListQuery) || persons.CountRecords() == 0) return;
  if (field == parameter::GeschwisterFeld) MultipleSelectionOpen(page, field, "5");
  else SelectionOpen(page, field);
  for (persons.MoveFirst(); !persons.AtEnd(); persons.MoveNext()) {
    const std::string number = persons.ColumnText("ZPperson_no", Form::Integer);
    OptionOpen(page, number, chosen.Takes(number));
    if (persons.ColumnEquals("ZPname", kSentinelName)) page += "niemand";
    else persons.AppendColumn(page, "ZPname");
    if (!persons.IsNull("ZPvorname")) {
      page += ", ";
      persons.AppendColumn(page, "ZPvorname");
    }
    OptionClose(page);
  }
  SelectionClose(page);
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
  if (spouse.CountRecords() == 0) return std::string(kSentinelNumberText);
  spouse.MoveFirst();
  return spouse.ColumnText("ZPperson_no", Form::Integer);
}

struct LetterOption {
  std::string_view code;  // the stored letter, compared exactly
  std::string_view text;
};

// The sex options. "männlich" carries the raw byte 0xE4, not an entity.
// the literal is split after the escape on purpose:
// clang-format off
constexpr LetterOption kSexOptions[] = {{"m", "m\xE4" "nnlich"}, {"w", "weiblich"}};
// clang-format on
constexpr LetterOption kMaritalStatusOptions[] = {
    {"h", "verheiratet"}, {"l", "ledig"}, {"s", "geschieden"}, {"w", "verwitwet"}};

// A fixed letter selection; the stored letter, if it is one of them, selected.
template <std::size_t N>
void LetterSelection(Page& page, std::string_view field, const LetterOption (&options)[N],
                     const Query* person, std::string_view alias) {
  SelectionOpen(page, field);
  for (const LetterOption& option : options)
    Option(page, option.code, person != nullptr && person->ColumnEquals(alias, option.code),
           option.text);
  SelectionClose(page);
}

// The stored value as text, or nothing on the empty form.
std::string Stored(const Query* person, std::string_view alias, Form form = Form::Text) {
  return person ? person->ColumnText(alias, form) : std::string();
}

// A row of one text input holding the stored value.
void TextRow(Page& page, std::string_view label, std::string_view field, const Query* person,
             std::string_view alias) {
  FormRowOpen(page, label);
  TextInput(page, field, Stored(person, alias));
  FormRowClose(page);
}

// The fourteen rows, for the person's row or (person == nullptr) for nobody.
void FormRows(Page& page, Database& database, const Query* person) {
  FormRowOpen(page, "Name");
  HiddenInput(page, parameter::NummerFeld, Stored(person, "Pperson_no", Form::Integer));
  TextInput(page, parameter::NameFeld, Stored(person, "Pname"));
  FormRowClose(page);
  TextRow(page, "Vorname", parameter::VornameFeld, person, "Pvorname");

  FormRowOpen(page, "Rasse");
  RaceSelections(page, database, person);
  FormRowClose(page);

  FormRowOpen(page, "Geschlecht");
  LetterSelection(page, parameter::GeschlechtFeld, kSexOptions, person, "Pgeschlecht");
  FormRowClose(page);

  TextRow(page, "Geburtsdatum", parameter::GeburtsdatumFeld, person, "Pgeburtsdatum");
  TextRow(page, "Todesdatum", parameter::TodesdatumFeld, person, "Ptodesdatum");
  TextRow(page, "Rang", parameter::RangFeld, person, "Prang");
  TextRow(page, "T&auml;tigkeit", parameter::TaetigkeitFeld, person, "Ptaetigkeit");

  FormRowOpen(page, "Vater");
  PersonSelection(page, database, parameter::VaterFeld, StoredChoice(person, "Pvater"));
  FormRowClose(page);
  FormRowOpen(page, "Mutter");
  PersonSelection(page, database, parameter::MutterFeld, StoredChoice(person, "Pmutter"));
  FormRowClose(page);

  FormRowOpen(page, "Geschwister");
  page += "<BIG>";  // this one value cell opens BIG and never closes it
  PersonSelection(page, database, parameter::GeschwisterFeld,
                  person ? Chosen::Each(SiblingSet(database, *person)) : Chosen::Nothing());
  HiddenInput(page, parameter::GeschwisterFeldVersteckt, {});
  FormRowClose(page);

  FormRowOpen(page, "Familienstand");
  LetterSelection(page, parameter::FamilienstandFeld, kMaritalStatusOptions, person,
                  "Pfamilienstand");
  FormRowClose(page);

  FormRowOpen(page, "Ehepartner");
  PersonSelection(page, database, parameter::EhepartnerFeld,
                  person ? Chosen::One(SpouseNumber(database, *person)) : Chosen::Nothing());
  FormRowClose(page);

  TextRow(page, "Bemerkung", parameter::BemerkungFeld, person, "Pbemerkung");
}

void WriteForm(Page& page, Database& database, const Query* person, SaveCommand command) {
  // Before the form's queries read the sibling and spouse choices.
  const std::string version =
      person == nullptr
          ? std::string()
          : ShownVersion(database, kPersonState, *person,
                         Bound::Number(person->ColumnText("Pperson_no", Form::Integer)));
  ActionFormOpen(page);
  FormRows(page, database, person);
  Page version_field;
  VersionField(version_field, version);
  ActionFormClose(page, command, version_field);
  SaveButton(page, personen::kFormScript);
}

}  // namespace

void PersonEditForm(Page& page, Database& database, const Query& person) {
  WriteForm(page, database, &person, commands::PersonAendernSpeichern);
}

void EmptyPersonForm(Page& page, Database& database) {
  WriteForm(page, database, nullptr, commands::PersonHinzufuegenSpeichern);
}

}  // namespace operationen::personen

namespace operationen {

using personen::kPersons;

constexpr std::string_view kEditTitle = "Person &auml;ndern";

Page PersonAendern(Request& request) { return EditSearchPage(kEditTitle, kPersons, request); }
Page PersonAendernAuswaehlen(Request& request) {
  return EditNumberPage(kEditTitle, kPersons, request);
}

// The add form needs a connection for its choice lists.
Page PersonHinzufuegen(Request& request) {
  Page page;
  FormHead(page, personen::kFormScript, "Person hinzuf&uuml;gen");
  Database database;
  if (OpenForPage(page, database, request)) personen::EmptyPersonForm(page, database);
  PageFoot(page);
  return page;
}

}  // namespace operationen
