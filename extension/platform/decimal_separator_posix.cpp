// The decimal separator on Linux: the locale the environment names.
#include "platform/decimal_separator.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace qornisapi::platform {

char RegionalDecimalSeparator(const SettingReader& reader) {
  std::string name = "C";
  // The first variable the reader answers decides alone: if LC_ALL names a locale that cannot be
  // loaded, the result is '.', even when LANG names a usable one.
  for (std::string_view variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    if (std::optional<std::string> value = reader.Text(variable)) {
      name = std::move(*value);
      break;
    }
  }
  // A separate locale object leaves the process-wide locale, which other threads share, unchanged.
  locale_t numeric = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (numeric == static_cast<locale_t>(nullptr)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
  // Copied before freelocale, since the string belongs to the locale.
  const char separator =
      (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') ? radix[0] : '.';
  freelocale(numeric);
  return separator;
}

}  // namespace qornisapi::platform
