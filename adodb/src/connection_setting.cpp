// The connection-string reader: one pass over the text, pair by pair.
#include "connection_setting.h"

#include "ascii.h"
#include "keyword_values.h"

namespace adodb::detail {
namespace {

// Reads one value starting at `at` (blanks before it already skipped up to the
// '='), leaving `at` on the ';' that ends it or at the end of the text.
Checked<std::string> ReadValue(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
    const char quote = text[at++];
    std::string value;
    for (;;) {
      if (at >= text.size()) return Checked<std::string>::Refused("a quoted value is not closed");
      if (text[at] == quote) {
        if (at + 1 < text.size() && text[at + 1] == quote) {  // doubled quote: one quote
          value += quote;
          at += 2;
          continue;
        }
        ++at;
        break;
      }
      value += text[at++];
    }
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at < text.size() && text[at] != ';')
      return Checked<std::string>::Refused("text follows a quoted value");
    return value;
  }
  const std::size_t end = text.find(';', at);
  const std::size_t stop = end == std::string_view::npos ? text.size() : end;
  std::string value(TrimBlanks(text.substr(at, stop - at)));
  at = stop;
  return value;
}

}  // namespace

Checked<ConnectionSetting> ParseConnectionSetting(std::string_view text) {
  ConnectionSetting setting;
  bool have_provider = false;
  bool have_data_source = false;
  const Verdict read = ReadKeywordValues(
      text, "a keyword has no value", [&](std::string_view keyword, std::size_t& at) {
        Checked<std::string> value = ReadValue(text, at);
        if (!value) return Refused(value.reason());
        // The C interfaces behind take a NUL as the end of a value: a data source,
        // user or password holding one would arrive cut short, and a login cut
        // short can be completed by a client library from its own files.
        if (value->find('\0') != std::string::npos) return Refused("a value holds a NUL byte");
        // A keyword given twice takes its last value, as in OLE DB.
        if (EqualsIgnoringCase(keyword, "Provider")) {
          if (!EqualsIgnoringCase(*value, accepted_provider)) {
            return Refused("the provider is not " + std::string(accepted_provider));
          }
          have_provider = true;
        } else if (EqualsIgnoringCase(keyword, "Data Source")) {
          setting.data_source = std::move(*value);
          have_data_source = true;
        } else if (EqualsIgnoringCase(keyword, "User ID")) {
          setting.user = std::move(*value);
        } else if (EqualsIgnoringCase(keyword, "Password")) {
          setting.password = std::move(*value);
        } else {
          return Refused("the setting holds a keyword the client does not know");
        }
        return Accepted();
      });
  if (!read) return Checked<ConnectionSetting>::Refused(read.reason());
  if (!have_provider) return Checked<ConnectionSetting>::Refused("the setting names no provider");
  if (!have_data_source || setting.data_source.empty()) {
    return Checked<ConnectionSetting>::Refused("the setting names no data source");
  }
  return setting;
}

}  // namespace adodb::detail
