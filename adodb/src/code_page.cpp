// The public face of the Windows-1252 table in windows1252.cpp.
#include "adodb/code_page.h"

#include "windows1252.h"

namespace adodb {

std::string Utf8FromWindows1252(std::string_view text) { return detail::Utf8FromWindows1252(text); }

// Text the code page cannot hold comes back from the round trip with '?' in
// place of the character (or of a broken sequence's bytes), so it differs.
bool IsWindows1252Text(std::string_view utf8) {
  if (detail::IsAscii(utf8)) return true;
  return detail::Utf8FromWindows1252(detail::Windows1252FromUtf8(utf8)) == utf8;
}

}  // namespace adodb
