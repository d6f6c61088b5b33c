// Windows-1252 to UTF-8 and back: the table's special bytes, the round trip
// of all 256 bytes, and what becomes of code points without a byte.
#include <gtest/gtest.h>

#include "windows1252.h"

namespace adodb::detail {
namespace {

TEST(Windows1252, MapsTheSpecialBytesAsBrowsersDo) {
  struct Case {
    const char* windows1252;
    const char* utf8;
  };
  const Case cases[] = {
      {"A", "A"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x81", "\xC2\x81"},      // undefined: the C1 control of the same number
      {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\x84", "\xE2\x80\x9E"},  // low double quote
      {"\x8A", "\xC5\xA0"},      // S with caron
      {"\x9F", "\xC5\xB8"},      // Y with diaeresis
      {"\xA0", "\xC2\xA0"},
      {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"\xFF", "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8FromWindows1252(c.windows1252), c.utf8) << c.windows1252;
    EXPECT_EQ(Windows1252FromUtf8(c.utf8), c.windows1252) << c.windows1252;
  }
}

TEST(Windows1252, RoundTripsAll256Bytes) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const std::string utf8 = Utf8FromWindows1252(every);
  EXPECT_EQ(Windows1252FromUtf8(utf8), every);
  EXPECT_FALSE(IsAscii(every));
  EXPECT_TRUE(IsAscii(every.substr(0, 128)));
}

TEST(Windows1252, WritesAQuestionMarkForWhatHasNoByte) {
  struct Case {
    const char* utf8;
    const char* windows1252;
  };
  const Case cases[] = {
      {"\xC2\x80", "?"},            // U+0080: its byte is the euro sign's
      {"\xE2\x80\x8B", "?"},        // zero-width space
      {"\xD0\x90", "?"},            // Cyrillic A, a look-alike of A
      {"\xF0\x9F\x98\x80x", "?x"},  // beyond the BMP
      {"\xFF", "?"},                // not UTF-8 at all
      {"a\xC3", "a?"},              // cut short
      {"\xC3(", "?("},              // lead without continuation
      {"\xC0\xAF", "??"},           // overlong '/'
      {"\xED\xA0\x80", "???"},      // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Windows1252FromUtf8(c.utf8), c.windows1252) << c.utf8;
}

}  // namespace
}  // namespace adodb::detail
