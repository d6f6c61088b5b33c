// The person form's script, in the head of the person form pages: run by the
// save button, it joins the selected siblings, each after one blank, into the
// hidden field GeschwisterFeldVersteckt and sends the form.
#pragma once

#include "operationen/rahmen/fragmente.h"

namespace operationen::personen {

inline constexpr FormScript kFormScript{
    .name = "PersonSpeichern",
    .element =
        "<script language=\"Javascript\">\r\n"
        "function PersonSpeichern()\r\n"
        "{\r\n"
        "var zaehler;\r\n"
        "var StrGeschwister;\r\n"
        "StrGeschwister = '';\r\n"
        "for (zaehler = 0; zaehler < document.AktionsFormular.GeschwisterFeld.length; zaehler++)\r\n"
        "{\r\n"
        "if (document.AktionsFormular.GeschwisterFeld.options[zaehler].selected == true)\r\n"
        "{\r\n"
        "StrGeschwister = StrGeschwister + ' ' + "
        "document.AktionsFormular.GeschwisterFeld.options[zaehler].value;\r\n"
        "}\r\n"
        "}\r\n"
        "document.AktionsFormular.GeschwisterFeldVersteckt.value = StrGeschwister;\r\n"
        "//alert(document.AktionsFormular.GeschwisterFeldVersteckt.value);\r\n"
        "document.AktionsFormular.submit();\r\n"
        "}\r\n"
        "</script>\r\n",
};
static_assert(kFormScript.element.substr(41, 15) == kFormScript.name);  // "function NAME()"

}  // namespace operationen::personen
