// The Windows-1252 table as browsers use it, and the two conversions built on it.
#include "windows1252.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace adodb::detail {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals
// Latin-1. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined in the code page and
// map to the C1 control of the same number, which keeps the mapping total.
constexpr std::array<char32_t, 32> high_controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char replacement = '?';

char32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return high_controls[byte - 0x80];
  return byte;
}

// The byte for a code point, or the replacement when the code page has none.
char ByteOf(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<char>(code_point);
  }
  for (std::size_t i = 0; i < high_controls.size(); ++i) {
    if (high_controls[i] == code_point) return static_cast<char>(0x80 + i);
  }
  return replacement;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Every code point of the table lies below U+10000.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool IsAscii(std::string_view text) noexcept { return AsciiPrefixLength(text) == text.size(); }

std::size_t AsciiPrefixLength(std::string_view text) noexcept {
  // Eight bytes at a time: a word without any high bit set is ASCII throughout.
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & high_bits) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

std::string Utf8FromWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

std::string Windows1252FromUtf8(std::string_view text) {
  std::string out(text.size(), '\0');
  out.resize(Windows1252FromUtf8(text, out.data(), AsciiPrefixLength(text)));
  return out;
}

std::size_t Windows1252FromUtf8(std::string_view text, char* out,
                                std::size_t ascii_prefix) noexcept {
  std::size_t i = ascii_prefix;
  if (i != 0) std::memcpy(out, text.data(), i);
  std::size_t written = i;
  const std::size_t n = text.size();
  auto continuation = [&](std::size_t at) {
    return at < n && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    std::size_t length = 0;
    char32_t smallest = 0;  // overlong forms are broken sequences
    if (lead < 0x80) {
      out[written++] = static_cast<char>(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      length = 2;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      length = 3;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      length = 4;
      smallest = 0x10000;
    } else {
      out[written++] = replacement;
      ++i;
      continue;
    }
    bool whole = true;
    for (std::size_t k = 1; k < length; ++k) {
      if (!continuation(i + k)) {
        whole = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!whole || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out[written++] = replacement;  // one replacement for the lead byte; the rest is read anew
      ++i;
      continue;
    }
    out[written++] = ByteOf(cp);
    i += length;
  }
  return written;
}

}  // namespace adodb::detail
