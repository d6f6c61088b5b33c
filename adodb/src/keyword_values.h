// The one reader of ';'-separated keyword=value pairs, for the two syntaxes
// the client reads: the OLE DB connection setting (connection_setting.h) and
// the ODBC connection string of a location (odbc_connection_string.h). Empty
// pairs and blanks between pairs are skipped, and a keyword is what stands
// before its '=', blanks around it dropped; each syntax reads its own values
// (quoted, or braced) and judges its own keywords.
#pragma once

#include <cstddef>
#include <string_view>

#include "ascii.h"
#include "checked.h"

namespace adodb::detail {

// Calls PAIR(keyword, at) for each pair, with `at` just after its '='; PAIR
// reads the value and leaves `at` on the ';' that ends it or at the end of
// the text, and answers a Verdict. The first refusal ends the reading: a pair
// without '=' before the next ';' is refused with NO_VALUE.
template <typename Pair>
Verdict ReadKeywordValues(std::string_view text, std::string_view no_value, Pair&& pair) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ';' || IsBlank(text[at])) {
      ++at;
      continue;
    }
    const std::size_t equals = text.find('=', at);
    const std::size_t semicolon = text.find(';', at);
    if (equals == std::string_view::npos ||
        (semicolon != std::string_view::npos && semicolon < equals)) {
      return Refused(std::string(no_value));
    }
    const std::string_view keyword = TrimBlanks(text.substr(at, equals - at));
    at = equals + 1;
    Verdict verdict = pair(keyword, at);
    if (!verdict) return verdict;
  }
  return Accepted();
}

}  // namespace adodb::detail
