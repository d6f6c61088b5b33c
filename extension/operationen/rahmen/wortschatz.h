// The site's words that every page shares, spelled once: the types of the
// commands (the values of Kommando) and of the request parameters, the
// parameters of the framework's page shapes, and the sentinel record. Each
// record kind and the login spell their own commands and form fields in
// their folder's wortschatz.h, and the command table, the record links, the
// forms and the saves take them from there: a request parameter is read only
// by a name made in one of these files. Statement texts that must hold a
// sentinel literal say so beside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "IsapiHlp.h"

namespace operationen {

// A value of Kommando. The commands a record link opens and the commands a
// form posts are types of their own, so neither can be written where the
// other belongs.
struct Command {
  std::string_view name;
};
struct LinkCommand : Command {};  // takes the record number in Nummer
struct SaveCommand : Command {};  // posted by an edit or add form

// The name of a request parameter or form field: compared without regard to
// letter case (ParameterValue), written as spelled here.
using IsapiHlp::ParameterName;

namespace parameter {
inline constexpr ParameterName Kommando{"Kommando"};
inline constexpr ParameterName Nummer{"Nummer"};                // of a record link
inline constexpr ParameterName Suchparameter{"Suchparameter"};  // of a search
inline constexpr ParameterName NummerFeld{"NummerFeld"};        // of every edit form
// Of the edit forms in browser scope: the version of the record as the form read it.
inline constexpr ParameterName StandFeld{"StandFeld"};
}  // namespace parameter

// The sentinel record of persons, races and planets: number 100, named
// "Dummy", standing for "none". The searches skip it, the choice lists show it
// as "niemand" or "kein", a new record never gets its number.
inline constexpr std::int64_t kSentinelNumber = 100;
inline constexpr std::string_view kSentinelNumberText = "100";
inline constexpr std::string_view kSentinelName = "Dummy";

}  // namespace operationen
