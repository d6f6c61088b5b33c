// One pass over the statement text, copying it and numbering each '?' that
// stands in plain SQL.
#include "placeholders.h"

#include <cctype>

namespace adodb::detail {
namespace {

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Length of a dollar-quote tag ($$ or $tag$) starting at `at`, or 0 when the
// '$' there opens none (for example $1, a positional parameter).
std::size_t DollarTagLength(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
  while (i < s.size() && IsIdentifierChar(s[i]) && s[i] != '$') ++i;
  if (i < s.size() && s[i] == '$') return i - at + 1;
  return 0;
}

}  // namespace

NumberedStatement NumberPlaceholders(std::string_view s) {
  NumberedStatement out;
  out.text.reserve(s.size() + 8);
  std::size_t i = 0;
  auto copy_until = [&](std::size_t end) {
    out.text.append(s.substr(i, end - i));
    i = end;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '?') {
      out.text += '$';
      out.text += std::to_string(++out.placeholders);
      ++i;
    } else if (c == '\'' || c == '"') {
      // A string literal or a quoted identifier; a doubled quote stays inside.
      // In an E'...' string a backslash escapes the next character.
      const bool backslash_escapes =
          c == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !IsIdentifierChar(s[i - 2]));
      std::size_t j = i + 1;
      while (j < s.size()) {
        if (backslash_escapes && s[j] == '\\') {
          j += 2;
        } else if (s[j] == c) {
          if (j + 1 < s.size() && s[j + 1] == c) {
            j += 2;
          } else {
            ++j;
            break;
          }
        } else {
          ++j;
        }
      }
      copy_until(j > s.size() ? s.size() : j);
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      const std::size_t newline = s.find('\n', i);
      copy_until(newline == std::string_view::npos ? s.size() : newline);
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      // Block comments nest in PostgreSQL.
      std::size_t depth = 1;
      std::size_t j = i + 2;
      while (j < s.size() && depth > 0) {
        if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '*') {
          ++depth;
          j += 2;
        } else if (s[j] == '*' && j + 1 < s.size() && s[j + 1] == '/') {
          --depth;
          j += 2;
        } else {
          ++j;
        }
      }
      copy_until(j);
    } else if (c == '$' && (i == 0 || !IsIdentifierChar(s[i - 1])) && DollarTagLength(s, i) > 0) {
      const std::size_t tag_length = DollarTagLength(s, i);
      const std::string_view tag = s.substr(i, tag_length);
      const std::size_t close = s.find(tag, i + tag_length);
      copy_until(close == std::string_view::npos ? s.size() : close + tag_length);
    } else {
      out.text += c;
      ++i;
    }
  }
  return out;
}

}  // namespace adodb::detail
