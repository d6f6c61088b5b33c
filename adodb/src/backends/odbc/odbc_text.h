// UTF-16, what the wide-character ODBC functions speak (SQLWCHAR is 16 bits
// with unixODBC), and UTF-8, what the client's backends speak. Going through
// the wide functions means the driver's own character set never matters.
#pragma once

#include <sqltypes.h>

#include <string>
#include <string_view>

namespace adodb::detail {

using WideText = std::basic_string<SQLWCHAR>;

// Each code point as one or two 16-bit units. Broken UTF-8 bytes become U+FFFD.
WideText WideFromUtf8(std::string_view utf8);

// The reverse: an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(const SQLWCHAR* text, std::size_t units);
inline std::string Utf8FromWide(const WideText& text) {
  return Utf8FromWide(text.data(), text.size());
}

}  // namespace adodb::detail
