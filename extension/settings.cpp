// Reading the extension's settings: the one number reader, the decimal
// separator of the regional settings, and the order in which the settings
// are read (so their problem lines always come in that order).
#include "settings.h"

#include <charconv>
#include <cstdlib>

#include "platform/decimal_separator.h"

namespace qornisapi {

std::optional<std::string> FromEnvironment(std::string_view name) {
  // getenv needs a terminating zero, which a string_view does not promise, hence the temporary
  // string.
  const char* text = std::getenv(std::string(name).c_str());
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> SettingReader::Text(std::string_view name) const {
  std::optional<std::string> text = lookup_(name);
  // A variable that is set but empty arrives here as an empty string, so it is turned into nullopt
  // for every caller.
  if (text && text->empty()) return std::nullopt;
  return text;
}

void SettingReader::Refuse(std::string_view name, std::string_view expected) {
  std::string line(name);
  line += " must be ";
  line += expected;
  problems_.push_back(std::move(line));
}

// True means `out` may be used: it holds the number read, or is untouched when the setting is
// absent. False means a problem line was recorded and `out` is unchanged.
bool SettingReader::ReadCount(std::string_view name, unsigned long long& out) {
  const std::optional<std::string> text = Text(name);
  if (!text) return true;
  unsigned long long value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, ec] = std::from_chars(text->data(), end, value);
  // from_chars skips no spaces and accepts no sign for an unsigned value, so " 5" and "-1" fail;
  // "12x" stops before the end, and a number too large for the type sets ec.
  if (ec != std::errc() || stop != end || value < 1 || value > kMaxSetting) {
    Refuse(name, "a whole number of at least 1");
    return false;
  }
  out = value;
  return true;
}

void SettingReader::Count(std::string_view name, std::size_t& out) {
  // Starts from the current value, so an absent setting writes the default back.
  unsigned long long value = out;
  if (ReadCount(name, value)) out = static_cast<std::size_t>(value);
}

void SettingReader::Seconds(std::string_view name, std::chrono::seconds& out) {
  auto value = static_cast<unsigned long long>(out.count());
  if (ReadCount(name, value))
    out = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(value));
}

SettingsRead ReadSettings(const SettingLookup& lookup) {
  SettingReader reader(lookup);
  SettingsRead read;
  read.settings.login = operationen::ReadLoginSettings(reader);
  // Needs the login scope, so the login settings are read first.
  read.settings.session_store =
      operationen::ReadSessionStoreSettings(reader, read.settings.login.scope);
  reader.Count("QORN_POOL_LIMIT", read.settings.pool_limit);
  read.settings.database.names_file = reader.Text("QORN_DATASOURCES");
  reader.Seconds("QORN_PG_CONNECTION_LIFETIME_SECONDS", read.settings.database.connection_lifetime);
  read.settings.decimal_separator = platform::RegionalDecimalSeparator(reader);
  // Copied after the last read, as any step above that is given the reader can add a line.
  read.problems = reader.problems();
  return read;
}

}  // namespace qornisapi
