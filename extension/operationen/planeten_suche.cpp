// Planet search and the planet detail view, read-only: a list of planets whose
// name contains the search text, or one planet by its number.
#include "operationen/handler.h"
#include "operationen/planeten_abfragen.h"
#include "operationen/seitenmuster.h"

namespace operationen {
namespace {

using planeten::QuadrantOf;

// Both statements in planeten_abfragen.h select the PL aliases read here and in PlanetResultRow,
// so a renamed alias has to change in the queries and in both functions.
void PlanetDetail(Page& page, const Query& planet) {
  page += TableOpen;
  ColumnRow(page, "Bezeichnung", planet, "PLbezeichnung");
  ColumnRow(page, "Klasse", planet, "PLklasse");
  DetailRowOpen(page, "Quadrant");
  // The row is opened and closed either way, so a NULL quadrant or a code outside A to D leaves an
  // empty cell; a stored B shows Beta.
  if (const auto* quadrant = QuadrantOf(planet)) page += quadrant->detail;
  DetailRowClose(page);
  ColumnRow(page, "Klima", planet, "PLklima");
  ColumnRow(page, "Monde", planet, "PLmonde", Form::Integer);
  page += TableClose;
}

void PlanetResultRow(Page& page, const Query& planet) {
  ResultRowOpen(page, LinkCommand::PlanetSuchenAuswaehlen,
                planet.ColumnText("PLplanet_id", Form::Integer));
  planet.AppendColumn(page, "PLbezeichnung");
  ResultRowMiddle(page);
  // The list uses the longer wording: a stored C gives Gamma-Quadrant here and Gamma in the detail
  // table.
  if (const auto* quadrant = QuadrantOf(planet)) page += quadrant->list;
  ResultRowClose(page);
}

}  // namespace

Page PlanetSuchen(const ParameterList& parameters) {
  Page page;
  PageHead(page, "Planet suchen");
  Database database;
  // A failed connection or query skips only the records; head and foot are written regardless.
  if (database.OpenConnection()) {
    Query planets(database);
    const auto pattern = ContainmentPattern(IsapiHlp::ParameterValue(parameters, "Suchparameter"));
    if (planets.Open(planeten::kSearchQuery, {Bound::Text(pattern)}))
      ShowRecords(page, planets, SeveralRows::List, PlanetDetail, PlanetResultRow);
  }
  PageFoot(page);
  return page;
}

Page PlanetSuchenAuswaehlen(const ParameterList& parameters) {
  Page page;
  PageHead(page, "Planet suchen");
  Database database;
  if (database.OpenConnection()) {
    Query planet(database);
    // Unlike the search statement, this one does not exclude the name Dummy, so that row can be
    // reached by its number.
    if (planet.Open(planeten::kNumberQuery,
                    {Bound::Number(IsapiHlp::ParameterValue(parameters, "Nummer"))}))
      ShowRecords(page, planet, SeveralRows::Nothing, PlanetDetail, PlanetResultRow);
  }
  PageFoot(page);
  return page;
}

}  // namespace operationen
