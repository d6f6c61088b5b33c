// The one connection setting of the whole process, and the login and logout
// that replace and clear it.
#pragma once

#include <string>
#include <string_view>

#include "IsapiHlp.h"
#include "operationen/fragmente.h"

namespace operationen {

// ConnectionText: replaced by Anmelden, emptied by Abmelden and at load. The
// lock behind these three is held only to replace, clear or copy the text,
// never while a database is contacted.
std::string CopyConnectionText();
void ReplaceConnectionText(std::string setting);
void ClearConnectionText();

// The setting Anmelden builds from the login's three values; a value holding
// ";", a quote, or leading or trailing blanks is written quoted.
std::string BuildConnectionText(std::string_view server, std::string_view user,
                                std::string_view password);

}  // namespace operationen
