// The host's question before each call whether it may wait on a database
// server (isapi.h, ExtensionCallMayWait): a page of the process-wide login
// on an SQLite catalogue does not, and the host runs it on its network
// thread. Asked without touching a database, from what the last page of
// that login reached; every doubt answers "may wait", which is what a host
// without the question does anyway.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "isapi/isapi.h"
#include "loaded_site.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"

namespace {

// A login may connect to any data source, a database server among them.
constexpr std::string_view kLoginCommand = "anmelden";

bool HoldsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

// A request that may be a login, or whose parameters are encoded so that
// this plain look cannot tell.
bool MayBeLogin(std::string_view parameters) {
  return parameters.find('%') != std::string_view::npos || HoldsNoCase(parameters, kLoginCommand);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL ExtensionCallMayWait(EXTENSION_CONTROL_BLOCK* block) {
  static_assert(std::is_same_v<decltype(&ExtensionCallMayWait), ExtensionCallMayWaitFn>);
  qornisapi::Site* site = qornisapi::LoadedSite();
  if (block == nullptr || site == nullptr) return FALSE_VALUE;  // the fault answer waits on nothing
  // In browser scope each session has its own data source.
  if (site->login_settings().scope != operationen::LoginScope::Process) return TRUE_VALUE;
  const std::string_view query = block->lpszQueryString == nullptr ? "" : block->lpszQueryString;
  const std::string_view body(reinterpret_cast<const char*>(block->lpbData),
                              block->lpbData == nullptr ? 0 : block->cbAvailable);
  if (MayBeLogin(query) || MayBeLogin(body)) return TRUE_VALUE;
  return site->connection_text().MayWait() ? TRUE_VALUE : FALSE_VALUE;
}
