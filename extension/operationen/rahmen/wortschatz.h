// The site's words, spelled once: the commands (the values of Kommando), the
// request parameters and form fields, the form scripts, and the sentinel
// record. The command table, the record links, the forms and the saves all
// take them from here. Statement texts that must hold a sentinel literal say
// so beside it.
#pragma once

#include <cstdint>
#include <string_view>

namespace operationen {

// A value of Kommando. The commands a record link opens and the commands a
// form posts are types of their own, so neither can be written where the
// other belongs.
struct Command {
  std::string_view name;
};
struct LinkCommand : Command {};  // takes the record number in Nummer
struct SaveCommand : Command {};  // posted by an edit or add form

namespace commands {
inline constexpr Command Anmelden{"Anmelden"};
inline constexpr Command Abmelden{"Abmelden"};

inline constexpr Command PersonSuchen{"PersonSuchen"};
inline constexpr LinkCommand PersonSuchenAuswaehlen{{"PersonSuchenAuswaehlen"}};
inline constexpr Command PersonAendern{"PersonAendern"};
inline constexpr LinkCommand PersonAendernAuswaehlen{{"PersonAendernAuswaehlen"}};
inline constexpr SaveCommand PersonAendernSpeichern{{"PersonAendernSpeichern"}};
inline constexpr Command PersonHinzufuegen{"PersonHinzufuegen"};
inline constexpr SaveCommand PersonHinzufuegenSpeichern{{"PersonHinzufuegenSpeichern"}};

inline constexpr Command PlanetSuchen{"PlanetSuchen"};
inline constexpr LinkCommand PlanetSuchenAuswaehlen{{"PlanetSuchenAuswaehlen"}};
inline constexpr Command PlanetAendern{"PlanetAendern"};
inline constexpr LinkCommand PlanetAendernAuswaehlen{{"PlanetAendernAuswaehlen"}};
inline constexpr SaveCommand PlanetAendernSpeichern{{"PlanetAendernSpeichern"}};
inline constexpr Command PlanetHinzufuegen{"PlanetHinzufuegen"};
inline constexpr SaveCommand PlanetHinzufuegenSpeichern{{"PlanetHinzufuegenSpeichern"}};

inline constexpr Command RasseSuchen{"RasseSuchen"};
inline constexpr LinkCommand RasseSuchenAuswaehlen{{"RasseSuchenAuswaehlen"}};
inline constexpr Command RasseAendern{"RasseAendern"};
inline constexpr Command RasseHinzufuegen{"RasseHinzufuegen"};

inline constexpr Command SchiffSuchen{"SchiffSuchen"};
inline constexpr LinkCommand SchiffSuchenAuswaehlen{{"SchiffSuchenAuswaehlen"}};
inline constexpr Command SchiffAendern{"SchiffAendern"};
inline constexpr Command SchiffHinzufuegen{"SchiffHinzufuegen"};
}  // namespace commands

// The names of the request parameters: compared without regard to letter
// case (ParameterValue), written as here.
namespace parameter {
inline constexpr std::string_view Kommando = "Kommando";
inline constexpr std::string_view Nummer = "Nummer";
inline constexpr std::string_view Suchparameter = "Suchparameter";

// The person form.
inline constexpr std::string_view NummerFeld = "NummerFeld";  // also the planet form's
inline constexpr std::string_view NameFeld = "NameFeld";
inline constexpr std::string_view VornameFeld = "VornameFeld";
inline constexpr std::string_view Rasse1Feld = "Rasse1Feld";
inline constexpr std::string_view Rasse2Feld = "Rasse2Feld";
inline constexpr std::string_view GeschlechtFeld = "GeschlechtFeld";
inline constexpr std::string_view GeburtsdatumFeld = "GeburtsdatumFeld";
inline constexpr std::string_view TodesdatumFeld = "TodesdatumFeld";
inline constexpr std::string_view RangFeld = "RangFeld";
inline constexpr std::string_view TaetigkeitFeld = "TaetigkeitFeld";
inline constexpr std::string_view VaterFeld = "VaterFeld";
inline constexpr std::string_view MutterFeld = "MutterFeld";
inline constexpr std::string_view GeschwisterFeld = "GeschwisterFeld";
inline constexpr std::string_view GeschwisterFeldVersteckt = "GeschwisterFeldVersteckt";
inline constexpr std::string_view FamilienstandFeld = "FamilienstandFeld";
inline constexpr std::string_view EhepartnerFeld = "EhepartnerFeld";
inline constexpr std::string_view BemerkungFeld = "BemerkungFeld";

// The planet form.
inline constexpr std::string_view BezeichnungFeld = "BezeichnungFeld";
inline constexpr std::string_view KlasseFeld = "KlasseFeld";
inline constexpr std::string_view QuadrantFeld = "QuadrantFeld";
inline constexpr std::string_view KlimaFeld = "KlimaFeld";
inline constexpr std::string_view MondeFeld = "MondeFeld";
}  // namespace parameter

// The form scripts of the page heads, run by the save button.
struct FormScript {
  std::string_view name;
};
namespace scripts {
inline constexpr FormScript PersonSpeichern{"PersonSpeichern"};
inline constexpr FormScript PlanetSpeichern{"PlanetSpeichern"};
}  // namespace scripts

// The sentinel record of persons, races and planets: number 100, named
// "Dummy", standing for "none". The searches skip it, the choice lists show it
// as "niemand" or "kein", a new record never gets its number.
inline constexpr std::int64_t kSentinelNumber = 100;
inline constexpr std::string_view kSentinelNumberText = "100";
inline constexpr std::string_view kSentinelName = "Dummy";

}  // namespace operationen
