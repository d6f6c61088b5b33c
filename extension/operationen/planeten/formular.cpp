// The planet form pages: the edit search, one planet's edit form by number,
// and the empty add form. None of them writes; the form posts its save
// command into the frame "ergebnis" (speichern.cpp stores it).
#include <string>

#include "operationen/planeten/befehle.h"
#include "operationen/planeten/planeten.h"

namespace operationen {
namespace {

constexpr std::string_view kEditTitle = "Planet &auml;ndern";
constexpr std::string_view kAddTitle = "Planet hinzuf&uuml;gen";

// The quadrant choices, always in this order; "K" (kein) is saved as NULL.
struct QuadrantOption {
  std::string_view code;
  std::string_view text;
};
constexpr QuadrantOption kQuadrantOptions[] = {
    {"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}, {"D", "Delta"}, {"K", "kein"},
};
constexpr std::string_view kNoQuadrant = "K";

// What the form shows: the values of its fields as text, and the code of the
// selected quadrant option (empty: none is selected).
struct PlanetFormValues {
  std::string nummer;
  std::string bezeichnung;
  std::string klasse;
  std::string klima;
  std::string monde;
  std::string_view selected_quadrant;
};

// A NULL quadrant selects "kein"; a value outside A to D selects nothing.
std::string_view SelectedQuadrant(const Query& planet) {
  if (planet.IsNull("PLquadrant")) return kNoQuadrant;
  if (const auto* quadrant = planeten::QuadrantOf(planet)) return quadrant->code;
  return {};
}

PlanetFormValues ValuesOf(const Query& planet) {
  return {planet.ColumnText("PLplanet_id", Form::Integer),
          planet.ColumnText("PLbezeichnung"),
          planet.ColumnText("PLklasse"),
          planet.ColumnText("PLklima"),
          planet.ColumnText("PLmonde", Form::Integer),
          SelectedQuadrant(planet)};
}

void QuadrantList(Page& page, std::string_view selected) {
  SelectionOpen(page, parameter::QuadrantFeld);
  for (const QuadrantOption& option : kQuadrantOptions)
    Option(page, option.code, option.code == selected, option.text);
  SelectionClose(page);
}

void TextRow(Page& page, std::string_view label, std::string_view field, std::string_view value) {
  FormRowOpen(page, label);
  TextInput(page, field, value);
  FormRowClose(page);
}

// VERSION: the hidden field of the record's version (stand.h), or nothing.
void PlanetForm(Page& page, const PlanetFormValues& values, SaveCommand save,
                std::string_view version = {}) {
  ActionFormOpen(page);
  FormRowOpen(page, "Bezeichnung");
  HiddenInput(page, parameter::NummerFeld, values.nummer);
  TextInput(page, parameter::BezeichnungFeld, values.bezeichnung);
  FormRowClose(page);
  TextRow(page, "Klasse", parameter::KlasseFeld, values.klasse);
  FormRowOpen(page, "Quadrant");
  QuadrantList(page, values.selected_quadrant);
  FormRowClose(page);
  TextRow(page, "Klima", parameter::KlimaFeld, values.klima);
  TextRow(page, "Monde", parameter::MondeFeld, values.monde);
  ActionFormClose(page, save, version);
  SaveButton(page, planeten::kFormScript);
}

}  // namespace

void planeten::PlanetEditForm(Page& page, Database& database, const Query& planet) {
  const PlanetFormValues values = ValuesOf(planet);
  Page version;
  VersionField(version, ShownVersion(database, planeten::kPlanetState, planet,
                                     Bound::Number(values.nummer)));
  PlanetForm(page, values, commands::PlanetAendernSpeichern, version);
}

Page PlanetAendern(Request& request) {
  return EditSearchPage(kEditTitle, planeten::kPlanets, request);
}
Page PlanetAendernAuswaehlen(Request& request) {
  return EditNumberPage(kEditTitle, planeten::kPlanets, request);
}

// The empty form, also for nobody logged in: it needs no connection. In
// browser scope without a live session it says so instead, as its save would.
Page PlanetHinzufuegen(Request& request) {
  Page page;
  FormHead(page, planeten::kFormScript, kAddTitle);
  if (!SaidLoggedOut(page, request))
    PlanetForm(page, PlanetFormValues{}, commands::PlanetHinzufuegenSpeichern);
  PageFoot(page);
  return page;
}

}  // namespace operationen
