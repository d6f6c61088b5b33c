// The planet form's script, in the head of the planet form pages: run by the
// save button, it sends the form.
#pragma once

#include "operationen/rahmen/fragmente.h"

namespace operationen::planeten {

inline constexpr FormScript kFormScript{
    .name = "PlanetSpeichern",
    .element =
        "<script language=\"Javascript\">\r\n"
        "function PlanetSpeichern()\r\n"
        "{\r\n"
        "document.AktionsFormular.submit();\r\n"
        "}\r\n"
        "</script>\r\n",
};
static_assert(kFormScript.element.substr(41, 15) == kFormScript.name);  // "function NAME()"

}  // namespace operationen::planeten
