// Both adaptations find the end of an expression the way the parser would:
// at the same depth of parentheses, up to a comma, a comparison, a closing
// parenthesis or a word that binds more loosely or begins the next clause.
#include "statement_dialect.h"

#include <algorithm>
#include <vector>

#include "sql_tokens.h"

namespace adodb::detail {

std::span<const char* const> SqliteConnectionSettings() {
  static constexpr const char* settings[] = {"PRAGMA case_sensitive_like=ON",
                                             "PRAGMA foreign_keys=ON"};
  return settings;
}

namespace {

using Tokens = std::vector<SqlToken>;

constexpr std::size_t no_token = static_cast<std::size_t>(-1);

bool IsOneOf(const SqlToken& token, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return token.IsWord(word); });
}

// Words that end a LIKE pattern: they bind more loosely than the operators a
// pattern may be built with ('||', '+', casts), or begin the next clause.
bool EndsPattern(const SqlToken& token) {
  return IsOneOf(
      token, {"and",  "or",    "not",       "is",     "isnull", "notnull",   "in",     "between",
              "like", "ilike", "similar",   "escape", "as",     "asc",       "desc",   "nulls",
              "from", "where", "group",     "having", "order",  "limit",     "offset", "fetch",
              "for",  "union", "intersect", "except", "window", "returning", "then",   "when",
              "else", "end",   "on",        "using",  "join",   "inner",     "left",   "right",
              "full", "cross", "natural",   "into",   "values", "set"});
}

// Words that end an ORDER BY clause.
bool EndsOrdering(const SqlToken& token) {
  return IsOneOf(token, {"limit", "offset", "fetch", "for", "union", "intersect", "except",
                         "window", "returning", "rows", "range", "groups"});
}

bool IsComparison(const SqlToken& token) {
  return token.kind == SqlToken::Kind::Symbol &&
         (token.text == "=" || token.text == "<" || token.text == ">" || token.text == "!");
}

// The statement again, with `suffix[i]` written after token i.
std::string Joined(const Tokens& tokens, const std::vector<std::string_view>& suffix,
                   std::size_t size) {
  std::string out;
  out.reserve(size + 32);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    out += tokens[i].text;
    out += suffix[i];
  }
  return out;
}

std::size_t NextSignificant(const Tokens& tokens, std::size_t from) {
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i].IsSignificant()) return i;
  }
  return no_token;
}

// Calls visit(i, top) for each significant token from `from` on, up to the
// parenthesis that closes an enclosing one; `top` is true for a token other
// than a parenthesis at the starting depth. Stops when visit returns false.
template <typename Visit>
void WalkExpression(const Tokens& tokens, std::size_t from, Visit&& visit) {
  int depth = 0;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    const SqlToken& token = tokens[i];
    if (!token.IsSignificant()) continue;
    bool top = false;
    if (token.IsSymbol('(')) {
      ++depth;
    } else if (token.IsSymbol(')')) {
      if (depth == 0) return;
      --depth;
    } else {
      top = depth == 0;
    }
    if (!visit(i, top)) return;
  }
}

// The last token of the pattern that follows LIKE at `like`, or no_token when
// the pattern is missing or already names its escape character.
std::size_t PatternEnd(const Tokens& tokens, std::size_t like) {
  std::size_t last = no_token;
  bool escaped = false;
  WalkExpression(tokens, like + 1, [&](std::size_t i, bool top) {
    const SqlToken& token = tokens[i];
    if (top) {
      if (token.IsSymbol(',') || token.IsSymbol(';') || IsComparison(token)) return false;
      if (token.IsWord("escape")) escaped = true;
      if (EndsPattern(token)) return false;
    }
    last = i;
    return true;
  });
  return escaped ? no_token : last;
}

// Marks the NULLS clause for every term of the ORDER BY whose terms begin at `from`.
void MarkOrderTerms(const Tokens& tokens, std::size_t from, std::vector<std::string_view>& suffix) {
  std::size_t last = no_token;
  bool has_nulls = false;
  const auto end_term = [&] {
    if (last != no_token && !has_nulls)
      suffix[last] = tokens[last].IsWord("desc") ? " nulls first" : " nulls last";
    last = no_token;
    has_nulls = false;
  };
  WalkExpression(tokens, from, [&](std::size_t i, bool top) {
    const SqlToken& token = tokens[i];
    if (top) {
      if (token.IsSymbol(';') || EndsOrdering(token)) return false;
      if (token.IsSymbol(',')) {
        end_term();
        return true;
      }
      if (token.IsWord("nulls")) has_nulls = true;
    }
    last = i;
    return true;
  });
  end_term();
}

}  // namespace

std::string LikeWithoutEscape(std::string_view statement) {
  const Tokens tokens = SqlTokens(statement);
  std::vector<std::string_view> suffix(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].IsWord("like") && !tokens[i].IsWord("ilike")) continue;
    if (const std::size_t end = PatternEnd(tokens, i); end != no_token) suffix[end] = " ESCAPE ''";
  }
  return Joined(tokens, suffix, statement.size());
}

std::string OrderWithNullsLast(std::string_view statement) {
  const Tokens tokens = SqlTokens(statement);
  std::vector<std::string_view> suffix(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].IsWord("order")) continue;
    const std::size_t by = NextSignificant(tokens, i + 1);
    if (by != no_token && tokens[by].IsWord("by")) MarkOrderTerms(tokens, by + 1, suffix);
  }
  return Joined(tokens, suffix, statement.size());
}

}  // namespace adodb::detail
