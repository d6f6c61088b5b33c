// The Windows-1252 side of the client meets the UTF-8 side of the backends
// here: statement texts and bound values on the way in, result text on the
// way out. Pure ASCII, the common case, passes without a copy.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"
#include "session.h"

namespace adodb::detail {

// A statement text in UTF-8, borrowed when it is ASCII already.
class Utf8Statement {
 public:
  explicit Utf8Statement(std::string_view windows1252);
  std::string_view text() const { return text_; }

 private:
  std::string converted_;
  std::string_view text_;
};

// Bound values in UTF-8, borrowed when no text among them needs converting.
class Utf8Values {
 public:
  explicit Utf8Values(std::span<const Value> windows1252);
  std::span<const Value> values() const { return values_; }

 private:
  std::vector<Value> converted_;
  std::span<const Value> values_;
};

// Turns the result's text cells and aliases into Windows-1252 in place.
void ToWindows1252(QueryResult& result);

}  // namespace adodb::detail
