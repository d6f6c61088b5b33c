// One pass over the statement text. The rules for literals and comments are
// PostgreSQL's, a superset of what SQLite and the other servers accept in the
// statements the site sends.
#include "sql_tokens.h"

#include <cctype>

#include "ascii.h"

namespace adodb::detail {
namespace {

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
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

// End of a string literal or quoted identifier opened at `at`; a doubled quote
// stays inside, and in an E'...' string a backslash escapes the next character.
std::size_t QuotedEnd(std::string_view s, std::size_t at, bool backslash_escapes) {
  const char quote = s[at];
  std::size_t j = at + 1;
  while (j < s.size()) {
    if (backslash_escapes && s[j] == '\\') {
      j += 2;
    } else if (s[j] == quote) {
      if (j + 1 < s.size() && s[j + 1] == quote) {
        j += 2;
      } else {
        return j + 1;
      }
    } else {
      ++j;
    }
  }
  return s.size();
}

// End of a block comment opened at `at`; block comments nest in PostgreSQL.
std::size_t BlockCommentEnd(std::string_view s, std::size_t at) {
  std::size_t depth = 1;
  std::size_t j = at + 2;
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
  return j;
}

}  // namespace

bool SqlToken::IsWord(std::string_view word) const {
  return kind == Kind::Word && EqualsIgnoringCase(text, word);
}

std::vector<SqlToken> SqlTokens(std::string_view s) {
  using Kind = SqlToken::Kind;
  std::vector<SqlToken> tokens;
  std::size_t i = 0;
  const auto take = [&](Kind kind, std::size_t end) {
    if (end > s.size()) end = s.size();
    tokens.push_back({kind, s.substr(i, end - i)});
    i = end;
  };
  while (i < s.size()) {
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (IsSpace(c)) {
      std::size_t j = i;
      while (j < s.size() && IsSpace(s[j])) ++j;
      take(Kind::Space, j);
    } else if (c == '\'' || c == '"') {
      take(Kind::Quoted, QuotedEnd(s, i, false));
    } else if ((c == 'E' || c == 'e') && next == '\'') {
      take(Kind::Quoted, QuotedEnd(s, i + 1, true));
    } else if (c == '-' && next == '-') {
      const std::size_t newline = s.find('\n', i);
      take(Kind::Comment, newline == std::string_view::npos ? s.size() : newline);
    } else if (c == '/' && next == '*') {
      take(Kind::Comment, BlockCommentEnd(s, i));
    } else if (c == '$' && DollarTagLength(s, i) > 0) {
      const std::size_t tag_length = DollarTagLength(s, i);
      const std::size_t close = s.find(s.substr(i, tag_length), i + tag_length);
      take(Kind::Quoted, close == std::string_view::npos ? s.size() : close + tag_length);
    } else if (c == '?') {
      take(Kind::Placeholder, i + 1);
    } else if (IsIdentifierChar(c)) {
      std::size_t j = i;
      // A word may go on with '$' (PostgreSQL identifiers do), so a '$' right
      // after one never opens a dollar quote.
      while (j < s.size() && (IsIdentifierChar(s[j]) || (j > i && s[j] == '$'))) ++j;
      take(Kind::Word, j);
    } else {
      take(Kind::Symbol, i + 1);
    }
  }
  return tokens;
}

}  // namespace adodb::detail
