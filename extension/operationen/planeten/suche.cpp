// Planet search and the planet detail view, read-only: a list of planets whose
// name contains the search text, or one planet by its number.
#include "operationen/planeten/befehle.h"
#include "operationen/planeten/planeten.h"

namespace operationen {

namespace planeten {

void PlanetDetail(Page& page, Database&, const Query& planet) {
  page += TableOpen;
  ColumnRow(page, "Bezeichnung", planet, "PLbezeichnung");
  ColumnRow(page, "Klasse", planet, "PLklasse");
  DetailRowOpen(page, "Quadrant");
  if (const auto* quadrant = QuadrantOf(planet)) page += quadrant->detail;
  DetailRowClose(page);
  ColumnRow(page, "Klima", planet, "PLklima");
  ColumnRow(page, "Monde", planet, "PLmonde", Form::Integer);
  page += TableClose;
}

void PlanetResultRow(Page& page, const Query& planet, LinkCommand link) {
  ResultRowOpen(page, link, planet.ColumnText("PLplanet_id", Form::Integer));
  planet.AppendColumn(page, "PLbezeichnung");
  ResultRowMiddle(page);
  if (const auto* quadrant = QuadrantOf(planet)) page += quadrant->list;
  ResultRowClose(page);
}

}  // namespace planeten

constexpr std::string_view kTitle = "Planet suchen";

Page PlanetSuchen(Request& request) { return SearchPage(kTitle, planeten::kPlanets, request); }
Page PlanetSuchenAuswaehlen(Request& request) {
  return NumberPage(kTitle, planeten::kPlanets, request);
}

}  // namespace operationen
