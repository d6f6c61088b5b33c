// The decimal separator on Windows: the regional settings of the account the
// web server runs as.
#include "platform/decimal_separator.h"

#include <windows.h>

namespace qornisapi::platform {
namespace {

// LOCALE_SDECIMAL holds at most three characters and the terminating zero.
constexpr int kSeparatorUnits = 4;

}  // namespace

char RegionalDecimalSeparator(const SettingReader&) {
  wchar_t separator[kSeparatorUnits] = {};
  const int units =
      GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, kSeparatorUnits);
  // One ASCII character (with its terminating zero), as the number reader takes it.
  if (units != 2 || separator[0] <= 0 || separator[0] >= 0x80) return '.';
  return static_cast<char>(separator[0]);
}

}  // namespace qornisapi::platform
