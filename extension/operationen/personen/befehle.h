// The person pages (suche.cpp, formular.cpp, speichern.cpp) and their rows of
// the command table.
#pragma once

#include "operationen/personen/wortschatz.h"
#include "operationen/rahmen/handler.h"

namespace operationen {

Page PersonSuchen(Request& request);
Page PersonSuchenAuswaehlen(Request& request);
Page PersonAendern(Request& request);
Page PersonAendernAuswaehlen(Request& request);
Page PersonHinzufuegen(Request& request);
Page PersonAendernSpeichern(Request& request);
Page PersonHinzufuegenSpeichern(Request& request);

namespace personen {
// one aligned row per command, read like a site map:
// clang-format off
inline constexpr CommandRow kCommands[] = {
    {"POST", commands::PersonAendern,              PersonAendern},
    {"POST", commands::PersonAendernSpeichern,     PersonAendernSpeichern},
    {"POST", commands::PersonHinzufuegen,          PersonHinzufuegen},
    {"POST", commands::PersonHinzufuegenSpeichern, PersonHinzufuegenSpeichern},
    {"POST", commands::PersonSuchen,               PersonSuchen},
    {"GET",  commands::PersonAendernAuswaehlen,    PersonAendernAuswaehlen},
    {"GET",  commands::PersonSuchenAuswaehlen,     PersonSuchenAuswaehlen},
};
// clang-format on
}  // namespace personen

}  // namespace operationen
