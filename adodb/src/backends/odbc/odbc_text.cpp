// UTF-8 <-> UTF-16 for the wide-character ODBC calls.
#include "odbc_text.h"

namespace adodb::detail {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Expects a code point of at most 0x10FFFF that is no surrogate, which Utf8FromWide ensures.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point starting at `at`, advancing `at` past it.
char32_t NextCodePoint(std::string_view s, std::size_t& at) {
  // Plain char may be signed; without the cast a byte from 0x80 up could be negative and pass as
  // ASCII.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else {
    ++at;
    return replacement;
  }
  // The sequence is cut off by the end of the text. Only its lead is skipped, so E2 82 at the end
  // gives two U+FFFD.
  if (at + length > s.size()) {
    ++at;
    return replacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      // Stepping over the lead alone keeps the byte that broke the sequence: C3 41 gives U+FFFD
      // and then A.
      ++at;
      return replacement;
    }
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return c;
}

}  // namespace

WideText WideFromUtf8(std::string_view utf8) {
  WideText out;
  // Enough for any input, since no byte yields more than one unit and four-byte sequences yield
  // two.
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const char32_t c = NextCodePoint(utf8, at);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 leaves v = 0xF600, which splits into D83D and DE00.
      const char32_t v = c - 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (v >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (v & 0x3FF));
    } else {
      // A four-byte sequence can encode up to 0x1FFFFF, beyond what a surrogate pair can hold.
      out += static_cast<SQLWCHAR>(c > 0x10FFFF ? replacement : c);
    }
  }
  return out;
}

std::string Utf8FromWide(const SQLWCHAR* text, std::size_t units) {
  std::string out;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = text[i];
    // The bound on i + 1 comes before the read of the next unit, so a high surrogate in last place
    // falls to the replacement branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = replacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace adodb::detail
