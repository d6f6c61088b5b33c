// One pass over the statement's tokens, copying them and numbering each '?'
// that stands in plain SQL.
#include "placeholders.h"

#include "sql_tokens.h"

namespace adodb::detail {

NumberedStatement NumberPlaceholders(std::string_view s) {
  NumberedStatement out;
  out.text.reserve(s.size() + 8);
  for (const SqlToken& token : SqlTokens(s)) {
    if (token.kind == SqlToken::Kind::Placeholder) {
      out.text += '$';
      out.text += std::to_string(++out.placeholders);
    } else {
      out.text += token.text;
    }
  }
  return out;
}

}  // namespace adodb::detail
