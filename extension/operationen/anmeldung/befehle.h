// Login and logout (anmeldung.cpp) and their rows of the command table: the
// login by POST from the login page and by GET, the logout by GET.
#pragma once

#include "operationen/anmeldung/wortschatz.h"
#include "operationen/rahmen/handler.h"

namespace operationen {

Page Anmelden(Request& request);
Page Abmelden(Request& request);

namespace anmeldung {
// one aligned row per command, read like a site map:
// clang-format off
inline constexpr CommandRow kCommands[] = {
    {"POST", commands::Anmelden, Anmelden},
    {"GET",  commands::Anmelden, Anmelden},
    {"GET",  commands::Abmelden, Abmelden},
};
// clang-format on
}  // namespace anmeldung

}  // namespace operationen
