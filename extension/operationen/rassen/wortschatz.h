// The race pages' words: their commands.
#pragma once

#include "operationen/rahmen/wortschatz.h"

namespace operationen::commands {
inline constexpr Command RasseSuchen{"RasseSuchen"};
inline constexpr LinkCommand RasseSuchenAuswaehlen{{"RasseSuchenAuswaehlen"}};
inline constexpr Command RasseAendern{"RasseAendern"};
inline constexpr Command RasseHinzufuegen{"RasseHinzufuegen"};
}  // namespace operationen::commands
