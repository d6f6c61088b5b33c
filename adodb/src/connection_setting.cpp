// The connection-string reader: one pass over the text, pair by pair.
#include "connection_setting.h"

#include "ascii.h"

namespace adodb::detail {
namespace {

// Reads one value starting at `at` (blanks before it already skipped up to the
// '='), leaving `at` on the ';' that ends it or at the end of the text.
std::optional<std::string> ReadValue(std::string_view text, std::size_t& at, std::string& why) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
    const char quote = text[at++];
    std::string value;
    for (;;) {
      if (at >= text.size()) {
        why = "a quoted value is not closed";
        return std::nullopt;
      }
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
    if (at < text.size() && text[at] != ';') {
      why = "text follows a quoted value";
      return std::nullopt;
    }
    return value;
  }
  const std::size_t end = text.find(';', at);
  const std::size_t stop = end == std::string_view::npos ? text.size() : end;
  std::string value(TrimBlanks(text.substr(at, stop - at)));
  at = stop;
  return value;
}

}  // namespace

std::optional<ConnectionSetting> ParseConnectionSetting(std::string_view text, std::string& why) {
  ConnectionSetting setting;
  bool have_provider = false;
  bool have_data_source = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ';' || IsBlank(text[at])) {  // empty pairs and blanks between pairs
      ++at;
      continue;
    }
    const std::size_t equals = text.find('=', at);
    const std::size_t semicolon = text.find(';', at);
    if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
      why = "a keyword has no value";
      return std::nullopt;
    }
    const std::string_view keyword = TrimBlanks(text.substr(at, equals - at));
    at = equals + 1;
    std::optional<std::string> value = ReadValue(text, at, why);
    if (!value) return std::nullopt;
    // The C interfaces behind take a NUL as the end of a value: a data source,
    // user or password holding one would arrive cut short, and a login cut
    // short can be completed by a client library from its own files.
    if (value->find('\0') != std::string::npos) {
      why = "a value holds a NUL byte";
      return std::nullopt;
    }
    // A keyword given twice takes its last value, as in OLE DB.
    if (EqualsIgnoringCase(keyword, "Provider")) {
      if (!EqualsIgnoringCase(*value, accepted_provider)) {
        why = "the provider is not " + std::string(accepted_provider);
        return std::nullopt;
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
      why = "the setting holds a keyword the client does not know";
      return std::nullopt;
    }
  }
  if (!have_provider) {
    why = "the setting names no provider";
    return std::nullopt;
  }
  if (!have_data_source || setting.data_source.empty()) {
    why = "the setting names no data source";
    return std::nullopt;
  }
  return setting;
}

}  // namespace adodb::detail
