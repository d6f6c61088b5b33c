// Where the loaded library's settings come from, in the order they are
// asked: the settings the host hands over (TakeExtensionSettings,
// isapi/isapi.h), the extension's environment, and what lies beside the
// library (on Windows, qornisapi.conf; platform/library_settings.h). A source
// whose value is empty counts as not having the setting, and the next one is
// asked. The reader of their values is settings.h.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings.h"

namespace qornisapi {

// Settings named one by one, in the order given; the first of a name counts.
class NamedSettings {
 public:
  // "NAME=VALUE", the name ending at the first '='. False, and nothing
  // taken, for a text without '=' or with an empty name.
  bool Add(std::string_view line);
  void Add(std::string name, std::string value);
  // The value of the first setting of NAME; null when there is none.
  const std::string* Find(std::string_view name) const;
  // Whether it gives NAME a value the lookup takes (one not empty).
  bool Names(std::string_view name) const {
    const std::string* value = Find(name);
    return value != nullptr && !value->empty();
  }

 private:
  std::vector<std::pair<std::string, std::string>> settings_;
};

// HANDED, then the environment, then BESIDE; both must outlive the lookup.
SettingLookup LibraryLookup(const NamedSettings& handed, const NamedSettings& beside);

}  // namespace qornisapi
