// The planet pages' words: their commands and the fields of the planet form.
#pragma once

#include "operationen/rahmen/wortschatz.h"

namespace operationen {

namespace commands {
inline constexpr Command PlanetSuchen{"PlanetSuchen"};
inline constexpr LinkCommand PlanetSuchenAuswaehlen{{"PlanetSuchenAuswaehlen"}};
inline constexpr Command PlanetAendern{"PlanetAendern"};
inline constexpr LinkCommand PlanetAendernAuswaehlen{{"PlanetAendernAuswaehlen"}};
inline constexpr SaveCommand PlanetAendernSpeichern{{"PlanetAendernSpeichern"}};
inline constexpr Command PlanetHinzufuegen{"PlanetHinzufuegen"};
inline constexpr SaveCommand PlanetHinzufuegenSpeichern{{"PlanetHinzufuegenSpeichern"}};
}  // namespace commands

// The planet form, beside parameter::NummerFeld.
namespace parameter {
inline constexpr ParameterName BezeichnungFeld{"BezeichnungFeld"};
inline constexpr ParameterName KlasseFeld{"KlasseFeld"};
inline constexpr ParameterName QuadrantFeld{"QuadrantFeld"};
inline constexpr ParameterName KlimaFeld{"KlimaFeld"};
inline constexpr ParameterName MondeFeld{"MondeFeld"};
}  // namespace parameter

namespace planeten {
// After NotSavedLine, when the planet was saved by someone else since the form was read.
inline constexpr std::string_view kChangedMeanwhileLine =
    "<P><BIG>Der Planet wurde inzwischen von jemand anderem ge&auml;ndert; bitte neu "
    "&ouml;ffnen.</BIG></P>";
}  // namespace planeten

}  // namespace operationen
