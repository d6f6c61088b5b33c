// The race pages (rassen.cpp) and their rows of the command table.
#pragma once

#include "operationen/rahmen/handler.h"
#include "operationen/rassen/wortschatz.h"

namespace operationen {

Page RasseSuchen(Request& request);
Page RasseSuchenAuswaehlen(Request& request);
Page RasseAendern(Request& request);
Page RasseHinzufuegen(Request& request);

namespace rassen {
// one aligned row per command, read like a site map:
// clang-format off
inline constexpr CommandRow kCommands[] = {
    {"POST", commands::RasseAendern,          RasseAendern},
    {"POST", commands::RasseHinzufuegen,      RasseHinzufuegen},
    {"POST", commands::RasseSuchen,           RasseSuchen},
    {"GET",  commands::RasseSuchenAuswaehlen, RasseSuchenAuswaehlen},
};
// clang-format on
}  // namespace rassen

}  // namespace operationen
