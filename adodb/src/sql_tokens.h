// Statement text cut into the pieces the client's statement adaptations need
// to see: plain SQL words, symbols and placeholders, and the pieces that are
// text rather than SQL (string literals, quoted identifiers, dollar-quoted
// strings, comments), which every adaptation leaves alone.
#pragma once

#include <string_view>
#include <vector>

namespace adodb::detail {

struct SqlToken {
  enum class Kind {
    Space,        // blanks, tabs, line ends
    Quoted,       // '...', E'...', "...", $tag$...$tag$: text, not SQL
    Comment,      // -- to the line end, /* ... */ nested
    Word,         // a keyword, an identifier or a number
    Placeholder,  // ?
    Symbol,       // any other single character: ( ) , ; = < > and the operators
  };
  Kind kind;
  std::string_view text;  // a view into the statement text

  bool IsWord(std::string_view word) const;  // a word equal to `word`, letter case ignored
  bool IsSymbol(char c) const { return kind == Kind::Symbol && text.size() == 1 && text[0] == c; }
  bool IsSignificant() const { return kind != Kind::Space && kind != Kind::Comment; }
};

// The tokens of `statement` in order; joined, their texts give the statement
// again byte for byte. An unclosed literal or comment runs to the end.
std::vector<SqlToken> SqlTokens(std::string_view statement);

}  // namespace adodb::detail
