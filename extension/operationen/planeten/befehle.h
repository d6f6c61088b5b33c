// The planet pages (suche.cpp, formular.cpp, speichern.cpp) and their rows of
// the command table.
#pragma once

#include "operationen/planeten/wortschatz.h"
#include "operationen/rahmen/handler.h"

namespace operationen {

Page PlanetSuchen(Request& request);
Page PlanetSuchenAuswaehlen(Request& request);
Page PlanetAendern(Request& request);
Page PlanetAendernAuswaehlen(Request& request);
Page PlanetHinzufuegen(Request& request);
Page PlanetAendernSpeichern(Request& request);
Page PlanetHinzufuegenSpeichern(Request& request);

namespace planeten {
// one aligned row per command, read like a site map:
// clang-format off
inline constexpr CommandRow kCommands[] = {
    {"POST", commands::PlanetAendern,              PlanetAendern},
    {"POST", commands::PlanetAendernSpeichern,     PlanetAendernSpeichern},
    {"POST", commands::PlanetHinzufuegen,          PlanetHinzufuegen},
    {"POST", commands::PlanetHinzufuegenSpeichern, PlanetHinzufuegenSpeichern},
    {"POST", commands::PlanetSuchen,               PlanetSuchen},
    {"GET",  commands::PlanetAendernAuswaehlen,    PlanetAendernAuswaehlen},
    {"GET",  commands::PlanetSuchenAuswaehlen,     PlanetSuchenAuswaehlen},
};
// clang-format on
}  // namespace planeten

}  // namespace operationen
