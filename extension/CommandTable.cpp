// The site map of the extension: one row per command. A linear scan is enough:
// 25 short rows, compared exactly, cost less than one database round trip.
#include "CommandTable.h"

#include <array>

namespace qornisapi {
namespace {

using namespace operationen;

// Maps a request method and a command name together to the function that answers them. Both parts
// count, so one name can stand under two methods, as Anmelden does for POST and GET. FindHandler
// walks the rows from the top, and CommandTable shows the same rows to callers. A new command
// needs just a row here, as the array takes its length from the list.
constexpr std::array kCommands = {
    Command{"POST", "Anmelden",                   Anmelden},
    Command{"POST", "PersonAendern",              PersonAendern},
    Command{"POST", "PersonAendernSpeichern",     PersonAendernSpeichern},
    Command{"POST", "PersonHinzufuegen",          PersonHinzufuegen},
    Command{"POST", "PersonHinzufuegenSpeichern", PersonHinzufuegenSpeichern},
    Command{"POST", "PersonSuchen",               PersonSuchen},
    Command{"POST", "PlanetAendern",              PlanetAendern},
    Command{"POST", "PlanetAendernSpeichern",     PlanetAendernSpeichern},
    Command{"POST", "PlanetHinzufuegen",          PlanetHinzufuegen},
    Command{"POST", "PlanetHinzufuegenSpeichern", PlanetHinzufuegenSpeichern},
    Command{"POST", "PlanetSuchen",               PlanetSuchen},
    Command{"POST", "RasseAendern",               RasseAendern},
    Command{"POST", "RasseHinzufuegen",           RasseHinzufuegen},
    Command{"POST", "RasseSuchen",                RasseSuchen},
    Command{"POST", "SchiffAendern",              SchiffAendern},
    Command{"POST", "SchiffHinzufuegen",          SchiffHinzufuegen},
    Command{"POST", "SchiffSuchen",               SchiffSuchen},
    Command{"GET",  "Anmelden",                   Anmelden},
    Command{"GET",  "Abmelden",                   Abmelden},
    Command{"GET",  "PersonAendernAuswaehlen",    PersonAendernAuswaehlen},
    Command{"GET",  "PersonSuchenAuswaehlen",     PersonSuchenAuswaehlen},
    Command{"GET",  "PlanetAendernAuswaehlen",    PlanetAendernAuswaehlen},
    Command{"GET",  "PlanetSuchenAuswaehlen",     PlanetSuchenAuswaehlen},
    Command{"GET",  "RasseSuchenAuswaehlen",      RasseSuchenAuswaehlen},
    Command{"GET",  "SchiffSuchenAuswaehlen",     SchiffSuchenAuswaehlen},
};

}  // namespace

// The span points into the constant array, which lasts as long as the program, so callers may keep
// it.
std::span<const Command> CommandTable() { return kCommands; }

// The first match wins, so a second row with the same pair would never be reached. A known name
// under the wrong method finds nothing: GET with PersonSuchen gives null, as that name has only a
// POST row. Callers must test for null before calling the result.
operationen::Handler FindHandler(std::string_view method, std::string_view kommando) {
  for (const Command& row : kCommands) {
    if (row.method == method && row.kommando == kommando) return row.handler;
  }
  return nullptr;
}

}  // namespace qornisapi
