// Conversion between Windows-1252, the code page the extension speaks, and
// UTF-8, what the databases store. Every one of the 256 bytes has a code
// point (the five bytes the code page leaves undefined stand for the C1
// controls of the same number), so text survives the round trip unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace adodb::detail {

// True when every byte is below 0x80: such text is the same in both encodings.
bool IsAscii(std::string_view text) noexcept;

// How many leading bytes are below 0x80.
std::size_t AsciiPrefixLength(std::string_view text) noexcept;

// Each byte becomes its code point in UTF-8.
std::string Utf8FromWindows1252(std::string_view text);

// Each code point becomes its byte; a code point the code page has no byte for,
// and every byte of a broken UTF-8 sequence, becomes '?'.
std::string Windows1252FromUtf8(std::string_view text);

// The same into `out`, which has room for text.size() bytes (no UTF-8
// sequence yields more than one byte); returns the number of bytes written.
// `ascii_prefix` is AsciiPrefixLength(text), when the caller knows it already.
std::size_t Windows1252FromUtf8(std::string_view text, char* out,
                                std::size_t ascii_prefix) noexcept;

}  // namespace adodb::detail
