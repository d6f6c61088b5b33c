// The person pages' words: their commands and the fields of the person form.
#pragma once

#include "operationen/rahmen/wortschatz.h"

namespace operationen {

namespace commands {
inline constexpr Command PersonSuchen{"PersonSuchen"};
inline constexpr LinkCommand PersonSuchenAuswaehlen{{"PersonSuchenAuswaehlen"}};
inline constexpr Command PersonAendern{"PersonAendern"};
inline constexpr LinkCommand PersonAendernAuswaehlen{{"PersonAendernAuswaehlen"}};
inline constexpr SaveCommand PersonAendernSpeichern{{"PersonAendernSpeichern"}};
inline constexpr Command PersonHinzufuegen{"PersonHinzufuegen"};
inline constexpr SaveCommand PersonHinzufuegenSpeichern{{"PersonHinzufuegenSpeichern"}};
}  // namespace commands

// The person form, beside parameter::NummerFeld.
namespace parameter {
inline constexpr ParameterName NameFeld{"NameFeld"};
inline constexpr ParameterName VornameFeld{"VornameFeld"};
inline constexpr ParameterName Rasse1Feld{"Rasse1Feld"};
inline constexpr ParameterName Rasse2Feld{"Rasse2Feld"};
inline constexpr ParameterName GeschlechtFeld{"GeschlechtFeld"};
inline constexpr ParameterName GeburtsdatumFeld{"GeburtsdatumFeld"};
inline constexpr ParameterName TodesdatumFeld{"TodesdatumFeld"};
inline constexpr ParameterName RangFeld{"RangFeld"};
inline constexpr ParameterName TaetigkeitFeld{"TaetigkeitFeld"};
inline constexpr ParameterName VaterFeld{"VaterFeld"};
inline constexpr ParameterName MutterFeld{"MutterFeld"};
inline constexpr ParameterName GeschwisterFeld{"GeschwisterFeld"};
inline constexpr ParameterName GeschwisterFeldVersteckt{"GeschwisterFeldVersteckt"};
inline constexpr ParameterName FamilienstandFeld{"FamilienstandFeld"};
inline constexpr ParameterName EhepartnerFeld{"EhepartnerFeld"};
inline constexpr ParameterName BemerkungFeld{"BemerkungFeld"};
}  // namespace parameter

namespace personen {
// After NotSavedLine, when the person was saved by someone else since the form was read.
inline constexpr std::string_view kChangedMeanwhileLine =
    "<P><BIG>Die Person wurde inzwischen von jemand anderem ge&auml;ndert; bitte neu "
    "&ouml;ffnen.</BIG></P>";
}  // namespace personen

}  // namespace operationen
