// The spaceship pages (schiffe.cpp) and their rows of the command table.
#pragma once

#include "operationen/rahmen/handler.h"
#include "operationen/schiffe/wortschatz.h"

namespace operationen {

Page SchiffSuchen(Request& request);
Page SchiffSuchenAuswaehlen(Request& request);
Page SchiffAendern(Request& request);
Page SchiffHinzufuegen(Request& request);

namespace schiffe {
// one aligned row per command, read like a site map:
// clang-format off
inline constexpr CommandRow kCommands[] = {
    {"POST", commands::SchiffAendern,          SchiffAendern},
    {"POST", commands::SchiffHinzufuegen,      SchiffHinzufuegen},
    {"POST", commands::SchiffSuchen,           SchiffSuchen},
    {"GET",  commands::SchiffSuchenAuswaehlen, SchiffSuchenAuswaehlen},
};
// clang-format on
}  // namespace schiffe

}  // namespace operationen
