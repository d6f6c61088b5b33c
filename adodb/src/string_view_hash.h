// A hash for maps keyed by std::string that are searched with a string_view,
// so looking up a statement text costs no copy of it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace adodb::detail {

struct StringViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

}  // namespace adodb::detail
