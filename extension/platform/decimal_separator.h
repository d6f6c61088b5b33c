// The decimal separator of the regional settings the extension runs under.
#pragma once

#include "settings.h"

namespace qornisapi::platform {

// On Linux the numeric part of the locale the settings name (LC_ALL, else
// LC_NUMERIC, else LANG, as the C library reads the environment); on Windows
// the server's regional settings. '.' where there is none of one character.
char RegionalDecimalSeparator(const SettingReader& reader);

}  // namespace qornisapi::platform
