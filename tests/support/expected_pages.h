// The expected bytes of the page frame, the redirect pages, the shared
// fragments and the response around a page: the one test-side copy, written
// out from the literals of the site's pages and never taken from the
// extension. Every level compares against these.
#pragma once

#include <string>
#include <string_view>

namespace qorn_test::pages {

inline const std::string kStyle =
    "<HTML><HEAD><style type=\"text/css\">\r\n<!--\r\n.verweis { text-decoration: none }\r\n"
    "-->\r\n</style>\r\n";
inline const std::string kBody =
    "</HEAD><BODY BGCOLOR=#000000 LINK=#F79C00 VLINK=#F79C00 TEXT=#FFCE00><H1>";
inline const std::string kPersonScript =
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
    "</script>\r\n";
inline const std::string kPlanetScript =
    "<script language=\"Javascript\">\r\nfunction PlanetSpeichern()\r\n{\r\n"
    "document.AktionsFormular.submit();\r\n}\r\n</script>\r\n";
inline const std::string kFoot = "</BODY></HTML>";

// The whole answers of the login and the logout.
inline const std::string kToStartPage =
    "<HTML><BODY BGCOLOR=#000000 onLoad=\"document.location='/qornarchiv/qorn.html'\">"
    "</BODY></HTML>";
inline const std::string kToLoginPage =
    "<HTML><BODY BGCOLOR=#000000 onLoad=\"document.location='/qornarchiv/login.html'\">"
    "</BODY></HTML>";

inline const std::string kNoEntries = "<BIG>Keine Eintr&auml;ge gefunden</BIG>";
inline const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";
inline const std::string kNotSaved = "<BIG>Eintrag konnte nicht gespeichert werden</BIG>";
// In browser scope, a page asked without a live session: this line between
// head and foot (after kNotSaved on a save), its link to the login page
// opening in the whole window rather than in the frame.
inline const std::string kLoggedOut =
    "<P><BIG>Nicht angemeldet &ndash; <A HREF=\"/qornarchiv/login.html\" TARGET=\"_top\" "
    "CLASS=\"verweis\">zur Anmeldung</A></BIG></P>";
inline const std::string kTable = "<TABLE Border=\"0\" width=\"100%\">";
inline const std::string kTableEnd = "</TABLE>";

inline std::string Head(std::string_view title) {
  return kStyle + kBody + std::string(title) + "</H1>";
}
inline std::string PersonFormHead(std::string_view title) {
  return kStyle + kPersonScript + kBody + std::string(title) + "</H1>";
}
inline std::string PlanetFormHead(std::string_view title) {
  return kStyle + kPlanetScript + kBody + std::string(title) + "</H1>";
}
// A page with `content` between the head and the foot; without content, a
// page that holds only its title.
inline std::string Page(std::string_view title, std::string_view content = {}) {
  return Head(title) + std::string(content) + kFoot;
}

// The extension's answer around a page: status line, content type, length,
// the line "Content:" and an empty line.
inline std::string Response(std::string_view page) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nContent:\r\n\r\n" + std::string(page);
}

// A detail row, 30 % / 70 % or on the ship pages 40 % / 60 %.
inline std::string DetailRow(std::string_view label, std::string_view value) {
  return "<TR><TD width=\"30%\" valign=\"top\"><BIG>" + std::string(label) +
         "</BIG></TD><TD width=\"70%\" valign=\"top\"><BIG>" + std::string(value) +
         "</BIG></TD></TR>";
}
inline std::string ShipRow(std::string_view label, std::string_view value) {
  return "<TR><TD width=\"40%\" valign=\"top\"><BIG>" + std::string(label) +
         "</BIG></TD><TD width=\"60%\" valign=\"top\"><BIG>" + std::string(value) +
         "</BIG></TD></TR>";
}

// A record link and a result row; `command` is e.g. "PlanetSuchenAuswaehlen".
inline std::string Link(std::string_view command, std::string_view id, std::string_view text) {
  return "<A HREF=\"qornisapi.dll?Kommando=" + std::string(command) + "&Nummer=" + std::string(id) +
         "\" CLASS=\"verweis\">" + std::string(text) + "</A>";
}
inline std::string ResultRow(std::string_view command, std::string_view id, std::string_view text,
                             std::string_view second) {
  return "<TR><TD width=\"50%\"><A HREF=\"qornisapi.dll?Kommando=" + std::string(command) +
         "&Nummer=" + std::string(id) + "\" CLASS=\"verweis\"><BIG>" + std::string(text) +
         "</BIG></A></TD><TD width=\"50%\"><BIG>" + std::string(second) + "</BIG></TD></TR>";
}

}  // namespace qorn_test::pages
