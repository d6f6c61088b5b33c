// The planet form pages: the edit search, one planet's edit form by number,
// and the empty add form. None of them writes; the form posts its save
// command into the frame "ergebnis" (planeten_speichern.cpp stores it).
#include <string>

#include "operationen/handler.h"
#include "operationen/planeten.h"

namespace operationen {
namespace {

constexpr std::string_view kEditTitle = "Planet &auml;ndern";
constexpr std::string_view kAddTitle = "Planet hinzuf&uuml;gen";

// Control openings; each input ends with "\">" after its value (InputField).
constexpr std::string_view kNummerField =
    "<INPUT Type=\"hidden\" ID=\"NummerFeld\" NAME=\"NummerFeld\" VALUE=\"";
constexpr std::string_view kBezeichnungField =
    "<INPUT Type=\"text\" ID=\"BezeichnungFeld\" NAME=\"BezeichnungFeld\" SIZE=\"50\" VALUE=\"";
constexpr std::string_view kKlasseField =
    "<INPUT Type=\"text\" ID=\"KlasseFeld\" NAME=\"KlasseFeld\" SIZE=\"50\" VALUE=\"";
constexpr std::string_view kKlimaField =
    "<INPUT Type=\"text\" ID=\"KlimaFeld\" NAME=\"KlimaFeld\" SIZE=\"50\" VALUE=\"";
constexpr std::string_view kMondeField =
    "<INPUT Type=\"text\" ID=\"MondeFeld\" NAME=\"MondeFeld\" SIZE=\"50\" VALUE=\"";
constexpr std::string_view kQuadrantListOpen =
    "<SELECT ID=\"QuadrantFeld\" NAME=\"QuadrantFeld\" SIZE=\"1\">";
constexpr std::string_view kQuadrantListClose = "</SELECT>";

// The quadrant choices, always in this order; "K" (kein) is saved as NULL.
struct QuadrantOption {
  std::string_view code;
  std::string_view plain;
  std::string_view selected;
};
constexpr QuadrantOption kQuadrantOptions[] = {
    {"A", "<OPTION VALUE=\"A\">Alpha</OPTION>", "<OPTION VALUE=\"A\" SELECTED>Alpha</OPTION>"},
    {"B", "<OPTION VALUE=\"B\">Beta</OPTION>", "<OPTION VALUE=\"B\" SELECTED>Beta</OPTION>"},
    {"C", "<OPTION VALUE=\"C\">Gamma</OPTION>", "<OPTION VALUE=\"C\" SELECTED>Gamma</OPTION>"},
    {"D", "<OPTION VALUE=\"D\">Delta</OPTION>", "<OPTION VALUE=\"D\" SELECTED>Delta</OPTION>"},
    {"K", "<OPTION VALUE=\"K\">kein</OPTION>", "<OPTION VALUE=\"K\" SELECTED>kein</OPTION>"},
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
  return {planet.ColumnText("PLplanet_id", Form::Integer), planet.ColumnText("PLbezeichnung"),
          planet.ColumnText("PLklasse"),                   planet.ColumnText("PLklima"),
          planet.ColumnText("PLmonde", Form::Integer),     SelectedQuadrant(planet)};
}

void QuadrantList(Page& page, std::string_view selected) {
  page += kQuadrantListOpen;
  for (const QuadrantOption& option : kQuadrantOptions)
    page += option.code == selected ? option.selected : option.plain;
  page += kQuadrantListClose;
}

void PlanetForm(Page& page, const PlanetFormValues& values, SaveCommand save) {
  ActionFormOpen(page);
  FormRowOpen(page, "Bezeichnung");
  InputField(page, kNummerField, values.nummer);
  InputField(page, kBezeichnungField, values.bezeichnung);
  FormRowClose(page);
  FormRowOpen(page, "Klasse");
  InputField(page, kKlasseField, values.klasse);
  FormRowClose(page);
  FormRowOpen(page, "Quadrant");
  QuadrantList(page, values.selected_quadrant);
  FormRowClose(page);
  FormRowOpen(page, "Klima");
  InputField(page, kKlimaField, values.klima);
  FormRowClose(page);
  FormRowOpen(page, "Monde");
  InputField(page, kMondeField, values.monde);
  FormRowClose(page);
  ActionFormClose(page, save);
  SaveButton(page, FormScript::PlanetSpeichern);
}

}  // namespace

void planeten::PlanetEditForm(Page& page, Database&, const Query& planet) {
  PlanetForm(page, ValuesOf(planet), SaveCommand::PlanetAendernSpeichern);
}

Page PlanetAendern(const ParameterList& p) {
  return EditSearchPage(kEditTitle, planeten::kPlanets, p);
}
Page PlanetAendernAuswaehlen(const ParameterList& p) {
  return EditNumberPage(kEditTitle, planeten::kPlanets, p);
}

// The empty form, also for nobody logged in: it needs no connection.
Page PlanetHinzufuegen(const ParameterList&) {
  Page page;
  PlanetFormHead(page, kAddTitle);
  PlanetForm(page, PlanetFormValues{}, SaveCommand::PlanetHinzufuegenSpeichern);
  PageFoot(page);
  return page;
}

}  // namespace operationen
