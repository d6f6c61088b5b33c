// Turning the '?' placeholders of a statement text into PostgreSQL's $1..$n.
// A '?' inside a string literal, a quoted identifier, a dollar-quoted string
// or a comment is text, not a placeholder, and stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace adodb::detail {

struct NumberedStatement {
  std::string text;
  std::size_t placeholders = 0;
};

NumberedStatement NumberPlaceholders(std::string_view statement);

}  // namespace adodb::detail
