// The spaceship pages' words: their commands.
#pragma once

#include "operationen/rahmen/wortschatz.h"

namespace operationen::commands {
inline constexpr Command SchiffSuchen{"SchiffSuchen"};
inline constexpr LinkCommand SchiffSuchenAuswaehlen{{"SchiffSuchenAuswaehlen"}};
inline constexpr Command SchiffAendern{"SchiffAendern"};
inline constexpr Command SchiffHinzufuegen{"SchiffHinzufuegen"};
}  // namespace operationen::commands
