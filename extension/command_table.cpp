// The site map of the extension: one row per command. A linear scan is enough:
// 25 short rows, compared exactly, cost less than one database round trip.
#include "command_table.h"

#include <array>

namespace qornisapi {
namespace {

using namespace operationen;

constexpr std::array kCommands = {
    CommandRow{"POST", commands::Anmelden,                   Anmelden},
    CommandRow{"POST", commands::PersonAendern,              PersonAendern},
    CommandRow{"POST", commands::PersonAendernSpeichern,     PersonAendernSpeichern},
    CommandRow{"POST", commands::PersonHinzufuegen,          PersonHinzufuegen},
    CommandRow{"POST", commands::PersonHinzufuegenSpeichern, PersonHinzufuegenSpeichern},
    CommandRow{"POST", commands::PersonSuchen,               PersonSuchen},
    CommandRow{"POST", commands::PlanetAendern,              PlanetAendern},
    CommandRow{"POST", commands::PlanetAendernSpeichern,     PlanetAendernSpeichern},
    CommandRow{"POST", commands::PlanetHinzufuegen,          PlanetHinzufuegen},
    CommandRow{"POST", commands::PlanetHinzufuegenSpeichern, PlanetHinzufuegenSpeichern},
    CommandRow{"POST", commands::PlanetSuchen,               PlanetSuchen},
    CommandRow{"POST", commands::RasseAendern,               RasseAendern},
    CommandRow{"POST", commands::RasseHinzufuegen,           RasseHinzufuegen},
    CommandRow{"POST", commands::RasseSuchen,                RasseSuchen},
    CommandRow{"POST", commands::SchiffAendern,              SchiffAendern},
    CommandRow{"POST", commands::SchiffHinzufuegen,          SchiffHinzufuegen},
    CommandRow{"POST", commands::SchiffSuchen,               SchiffSuchen},
    CommandRow{"GET",  commands::Anmelden,                   Anmelden},
    CommandRow{"GET",  commands::Abmelden,                   Abmelden},
    CommandRow{"GET",  commands::PersonAendernAuswaehlen,    PersonAendernAuswaehlen},
    CommandRow{"GET",  commands::PersonSuchenAuswaehlen,     PersonSuchenAuswaehlen},
    CommandRow{"GET",  commands::PlanetAendernAuswaehlen,    PlanetAendernAuswaehlen},
    CommandRow{"GET",  commands::PlanetSuchenAuswaehlen,     PlanetSuchenAuswaehlen},
    CommandRow{"GET",  commands::RasseSuchenAuswaehlen,      RasseSuchenAuswaehlen},
    CommandRow{"GET",  commands::SchiffSuchenAuswaehlen,     SchiffSuchenAuswaehlen},
};

}  // namespace

operationen::Handler FindHandler(std::string_view method, std::string_view kommando) {
  for (const CommandRow& row : kCommands) {
    if (row.method == method && row.kommando.name == kommando) return row.handler;
  }
  return nullptr;
}

}  // namespace qornisapi
