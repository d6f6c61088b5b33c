// The login's words: its two commands and the three fields of the login page.
#pragma once

#include "operationen/rahmen/wortschatz.h"

namespace operationen {

namespace commands {
inline constexpr Command Anmelden{"Anmelden"};
inline constexpr Command Abmelden{"Abmelden"};
}  // namespace commands

namespace parameter {
inline constexpr ParameterName Servername{"Servername"};  // the data source
inline constexpr ParameterName Nutzer{"Nutzer"};
inline constexpr ParameterName Passwort{"Passwort"};
}  // namespace parameter

}  // namespace operationen
