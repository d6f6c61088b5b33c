// Checking that text is well-formed UTF-8, what every catalogue stores: no
// overlong forms, no surrogates, nothing past U+10FFFF, no sequence cut off.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qorn_db {

// The offset of the first byte that does not begin a well-formed sequence
// (the lead byte of a broken or overlong one); nullopt when all of `text` is
// well-formed.
std::optional<std::size_t> FirstFaultyUtf8(std::string_view text);

// Whether `text` is well-formed UTF-8: the login converts what the browser
// sends to UTF-8, so nothing else could ever match.
inline bool IsUtf8(std::string_view text) { return !FirstFaultyUtf8(text).has_value(); }

}  // namespace qorn_db
