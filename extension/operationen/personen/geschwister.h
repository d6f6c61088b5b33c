// Reading the sibling list the person form sends in GeschwisterFeldVersteckt:
// for every selected sibling one blank followed by its number, as the form
// script PersonSpeichern writes it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace operationen::personen {

// The sibling numbers the list carries, ascending and once each. A number
// counts when a blank stands before it and a blank or the end after it, it is
// written in decimal digits without leading zeros, it is at least 1 and
// within the 64-bit range, and it is not 100 (the sentinel "none"). Anything
// else in the list is passed over. An empty list yields no number.
std::vector<std::int64_t> SiblingNumbers(std::string_view list);

}  // namespace operationen::personen
