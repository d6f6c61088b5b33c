// The sources of the loaded library's settings, asked one after the other.
#include "setting_sources.h"

namespace qornisapi {

bool NamedSettings::Add(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  // Only the first '=' splits, so "A=b=c" gives A the value "b=c", and "A=" is stored with an
  // empty value.
  Add(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  return true;
}

void NamedSettings::Add(std::string name, std::string value) {
  settings_.emplace_back(std::move(name), std::move(value));
}

const std::string* NamedSettings::Find(std::string_view name) const {
  // Duplicates stay in the list but are never reached: after "A=" and then "A=x" this finds the
  // empty value, so LibraryLookup moves on to the next source instead of taking "x".
  for (const auto& [setting, value] : settings_)  // a dozen settings at most: a scan is enough
    if (setting == name) return &value;
  return nullptr;
}

SettingLookup LibraryLookup(const NamedSettings& handed, const NamedSettings& beside) {
  // Holds references, not copies; each hit is returned as a fresh string.
  return [&handed, &beside](std::string_view name) -> std::optional<std::string> {
    if (const std::string* value = handed.Find(name); value != nullptr && !value->empty())
      return *value;
    if (std::optional<std::string> value = FromEnvironment(name); value && !value->empty())
      return value;
    if (const std::string* value = beside.Find(name); value != nullptr && !value->empty())
      return *value;
    return std::nullopt;
  };
}

}  // namespace qornisapi
