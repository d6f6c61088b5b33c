// The site's code page, Windows-1252, for the programs beside the site that
// take text in or check it before the site sees it (qornadmin): the same
// mapping the client converts with at its boundary, so what they decide is
// what a login or a page will do.
#pragma once

#include <string>
#include <string_view>

namespace adodb {

// Each byte becomes its code point in UTF-8; the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of
// the same number. No byte is lost.
std::string Utf8FromWindows1252(std::string_view text);

// Whether `utf8` is well-formed UTF-8 whose every code point has a byte in
// Windows-1252: exactly the texts a page of the site can send, and so the
// only ones a login typed on the login page can ever match.
bool IsWindows1252Text(std::string_view utf8);

}  // namespace adodb
