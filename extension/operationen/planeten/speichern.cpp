// Saving planets: the edit form into its existing row, and the add form as a
// new row under the next free planet number. Each save is one transaction;
// the page says whether it was stored.
#include <utility>
#include <vector>

#include "operationen/planeten/befehle.h"
#include "operationen/planeten/planeten.h"
#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/neue_nummer.h"
#include "operationen/rahmen/seitenformen.h"

namespace operationen {
namespace {

constexpr std::string_view kUpdateStatement =
    "update planeten set bezeichnung = ?, klasse = ?, quadrant = ?, klima = ?, monde = ? "
    "where planet_id = ?";

constexpr std::string_view kInsertStatement =
    "insert into planeten (planet_id, bezeichnung, klasse, quadrant, klima, monde) "
    "values (?, ?, ?, ?, ?, ?)";

// A planet's row by number: asked when an edit's update met none, and after
// a failed add whether its number was taken.
constexpr std::string_view kPlanetRowQuery = "select planet_id from planeten where planet_id = ?";

// The largest planet number in use; the sentinel (kSentinelNumber) does not count.
constexpr std::string_view kLargestNumberQuery =
    "select max(planet_id) MAXPlanet_id from planeten where planet_id <> 100";

// The five values of the form in the column order bezeichnung, klasse,
// quadrant, klima, monde. An empty name refuses the save before any statement
// runs, so it rolls back. "K" is the choice "kein": NULL.
struct PlanetFields {
  Bound bezeichnung, klasse, quadrant, klima, monde;
};

Bound QuadrantValue(std::string_view choice) {
  if (choice.empty() || choice == "K") return Bound::Null();
  return Bound::Text(choice);  // exact: "k" stays "k"
}

PlanetFields FieldsOf(const Request& request) {
  const auto field = [&](ParameterName name) { return request.Parameter(name); };
  return {Bound::RequiredText(field(parameter::BezeichnungFeld)),
          Bound::TextOrNull(field(parameter::KlasseFeld)),
          QuadrantValue(field(parameter::QuadrantFeld)),
          Bound::TextOrNull(field(parameter::KlimaFeld)),
          Bound::NumberOrNull(field(parameter::MondeFeld))};
}

}  // namespace

// A planet that is not there, or the sentinel, stores nothing.
Page PlanetAendernSpeichern(Request& request) {
  const PlanetFields fields = FieldsOf(request);
  const Bound planet = EditedRecordNumber(request.Parameter(parameter::NummerFeld));
  std::vector<Statement> update{
      {kUpdateStatement,
       {fields.bezeichnung, fields.klasse, fields.quadrant, fields.klima, fields.monde, planet},
       kPlanetRowQuery,
       planet}};
  RecordState stored;
  for (const Bound* column :
       {&fields.bezeichnung, &fields.klasse, &fields.quadrant, &fields.klima, &fields.monde})
    stored.values.push_back(StateText(column->value()));
  const EditedRecord record{planeten::kPlanetState, planet, std::move(stored),
                            planeten::kChangedMeanwhileLine};
  return EditSavePage(request, "Planet &auml;ndern", record, std::move(update));
}

// The form's NummerFeld is ignored: the number is the next free one.
Page PlanetHinzufuegenSpeichern(Request& request) {
  const PlanetFields fields = FieldsOf(request);
  const NumberedAdd add{
      kLargestNumberQuery, "MAXPlanet_id", kPlanetRowQuery, [&fields](const Bound& planet) {
        return std::vector<Statement>{{kInsertStatement,
                                       {planet, fields.bezeichnung, fields.klasse, fields.quadrant,
                                        fields.klima, fields.monde}}};
      }};
  return AddSavePage(request, "Planet hinzuf&uuml;gen", add);
}

}  // namespace operationen
