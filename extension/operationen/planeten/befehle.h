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
inline constexpr CommandRow kCommands[] = {
    {"POST", commands::PlanetAendern,              PlanetAendern},
    {"POST", commands::PlanetAendernSpeichern,     PlanetAendernSpeichern},
    {"POST", commands::PlanetHinzufuegen,          PlanetHinzufuegen},
    {"POST", commands::PlanetHinzufuegenSpeichern, PlanetHinzufuegenSpeichern},
    {"POST", commands::PlanetSuchen,               PlanetSuchen},
    {"GET",  commands::PlanetAendernAuswaehlen,    PlanetAendernAuswaehlen},
    {"GET",  commands::PlanetSuchenAuswaehlen,     PlanetSuchenAuswaehlen},
};
}  // namespace planeten

}  // namespace operationen
