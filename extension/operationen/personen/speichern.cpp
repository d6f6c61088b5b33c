// Saving the person form: the edit save rewrites the person's row and replaces
// its spouse and sibling links, the add save gives a new person the next free
// number and writes its row and links. Each save is one transaction; the page
// is the head, one line saying whether the entry was stored, and the foot.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operationen/personen/befehle.h"
#include "operationen/personen/geschwister.h"
#include "operationen/personen/personen.h"
#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/neue_nummer.h"
#include "operationen/rahmen/seitenformen.h"

namespace operationen {
namespace {

constexpr std::string_view kUpdatePerson =
    "update personen set name = ?, vorname = ?, rasse1 = ?, rasse2 = ?, geschlecht = ?, "
    "geburtsdatum = ?, todesdatum = ?, rang = ?, taetigkeit = ?, vater = ?, mutter = ?, "
    "familienstand = ?, bemerkung = ? where person_no = ?";
constexpr std::string_view kInsertPerson =
    "insert into personen (person_no, name, vorname, rasse1, rasse2, geschlecht, geburtsdatum, "
    "todesdatum, rang, taetigkeit, vater, mutter, familienstand, bemerkung) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// A person's row by number: asked when an edit's update met none, and after
// a failed add whether its number was taken.
constexpr std::string_view kPersonRowQuery = "select person_no from personen where person_no = ?";
constexpr std::string_view kDeleteSpouse = "delete from ehepartner where person_no = ?";
constexpr std::string_view kInsertSpouse =
    "insert into ehepartner (person_no, partner) values (?, ?)";
constexpr std::string_view kDeleteSiblings = "delete from geschwister where person_no = ?";
constexpr std::string_view kInsertSibling =
    "insert into geschwister (person_no, brusch) values (?, ?)";
// The largest number of a person other than the sentinel (kSentinelNumber).
constexpr std::string_view kMaxPersonQuery =
    "select max(person_no) MAXPerson_no from personen where person_no <> 100";

// The form's fields as statement values. An empty name refuses the save
// before any statement runs; any other empty text is NULL. An empty race or
// parent is the sentinel 100.
struct PersonFields {
  explicit PersonFields(const Request& form)
      : name(Bound::RequiredText(form.Parameter(parameter::NameFeld))),
        given_name(Bound::TextOrNull(form.Parameter(parameter::VornameFeld))),
        race1(Bound::NumberOr(form.Parameter(parameter::Rasse1Feld), kSentinelNumber)),
        race2(Bound::NumberOr(form.Parameter(parameter::Rasse2Feld), kSentinelNumber)),
        sex(Bound::TextOrNull(form.Parameter(parameter::GeschlechtFeld))),
        born(Bound::TextOrNull(form.Parameter(parameter::GeburtsdatumFeld))),
        died(Bound::TextOrNull(form.Parameter(parameter::TodesdatumFeld))),
        rank(Bound::TextOrNull(form.Parameter(parameter::RangFeld))),
        occupation(Bound::TextOrNull(form.Parameter(parameter::TaetigkeitFeld))),
        father(Bound::NumberOr(form.Parameter(parameter::VaterFeld), kSentinelNumber)),
        mother(Bound::NumberOr(form.Parameter(parameter::MutterFeld), kSentinelNumber)),
        marital_status(Bound::TextOrNull(form.Parameter(parameter::FamilienstandFeld))),
        remark(Bound::TextOrNull(form.Parameter(parameter::BemerkungFeld))),
        spouse(form.Parameter(parameter::EhepartnerFeld)),
        siblings(personen::SiblingNumbers(form.Parameter(parameter::GeschwisterFeldVersteckt))) {
    if (spouse.empty()) spouse = kSentinelNumberText;
  }

  Bound name, given_name, race1, race2, sex, born, died, rank, occupation, father, mother,
      marital_status, remark;
  std::string_view spouse;  // exactly "100" writes no spouse row
  std::vector<std::int64_t> siblings;
};

// The person's spouse row, unless the spouse is exactly "100".
void AppendSpouseRow(std::vector<Statement>& statements, const Bound& person,
                     const PersonFields& fields) {
  if (fields.spouse != kSentinelNumberText)
    statements.push_back({kInsertSpouse, {person, Bound::Number(fields.spouse)}});
}

// One row per sibling, in ascending order.
void AppendSiblingRows(std::vector<Statement>& statements, const Bound& person,
                       const PersonFields& fields) {
  for (const std::int64_t sibling : fields.siblings)
    statements.push_back({kInsertSibling, {person, Bound::Number(sibling)}});
}

// What the save stores, as the person's state (abfragen.h) holds it.
RecordState StoredState(const PersonFields& fields) {
  RecordState state;
  for (const Bound* column :
       {&fields.name, &fields.given_name, &fields.race1, &fields.race2, &fields.sex, &fields.born,
        &fields.died, &fields.rank, &fields.occupation, &fields.father, &fields.mother,
        &fields.marital_status, &fields.remark})
    state.values.push_back(StateText(column->value()));
  state.values.push_back(fields.spouse == kSentinelNumberText
                             ? std::nullopt
                             : StateText(Bound::Number(fields.spouse).value()));
  std::optional<std::string> siblings;
  for (const std::int64_t sibling : fields.siblings) {
    siblings = siblings ? *siblings + ' ' : std::string();
    *siblings += std::to_string(sibling);
  }
  state.values.push_back(std::move(siblings));
  return state;
}

}  // namespace

// A person who is not there, or the sentinel, stores nothing: the update
// comes first and fails the save before any link row is written.
Page PersonAendernSpeichern(Request& request) {
  const PersonFields fields(request);
  const Bound person = EditedRecordNumber(request.Parameter(parameter::NummerFeld));
  std::vector<Statement> statements = {
      {kUpdatePerson,
       {fields.name, fields.given_name, fields.race1, fields.race2, fields.sex, fields.born,
        fields.died, fields.rank, fields.occupation, fields.father, fields.mother,
        fields.marital_status, fields.remark, person},
       kPersonRowQuery,
       person},
      {kDeleteSpouse, {person}},
  };
  AppendSpouseRow(statements, person, fields);
  statements.push_back({kDeleteSiblings, {person}});
  AppendSiblingRows(statements, person, fields);
  const EditedRecord record{personen::kPersonState, person, StoredState(fields),
                            personen::kChangedMeanwhileLine};
  return EditSavePage(request, "Person &auml;ndern", record, std::move(statements));
}

// The form's NummerFeld is ignored: the number is the next free one.
Page PersonHinzufuegenSpeichern(Request& request) {
  const PersonFields fields(request);
  const NumberedAdd add{
      kMaxPersonQuery, "MAXPerson_no", kPersonRowQuery, [&fields](const Bound& person) {
        std::vector<Statement> statements = {
            {kInsertPerson,
             {person, fields.name, fields.given_name, fields.race1, fields.race2, fields.sex,
              fields.born, fields.died, fields.rank, fields.occupation, fields.father,
              fields.mother, fields.marital_status, fields.remark}},
        };
        AppendSpouseRow(statements, person, fields);
        AppendSiblingRows(statements, person, fields);
        return statements;
      }};
  return AddSavePage(request, "Person hinzuf&uuml;gen", add);
}

}  // namespace operationen
