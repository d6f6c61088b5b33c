// The host's question before each call whether it may wait on a database
// server (isapi.h, ExtensionCallMayWait): a page of the process-wide login
// on an SQLite catalogue that only reads does not, and the host runs it on
// its network thread. Asked without touching a database, from what the last
// page of that login reached; every doubt answers "may wait", which is what
// a host without the question does anyway.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "isapi/isapi.h"
#include "loaded_site.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"

namespace {

// Words of the commands that may wait even on an SQLite catalogue, lower
// case: a login may connect to any data source, a database server among
// them; a save (PersonSpeichern, PlanetAendernSpeichern, ...) writes, and
// waits for the catalogue's write lock while another save holds it, up to the
// busy timeout, which must not hold up a network thread.
constexpr std::string_view kWaitingCommandWords[] = {"anmelden", "speichern"};

bool HoldsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

// A request that may be a login or a save, or whose parameters are encoded
// so that this plain look cannot tell.
bool MayBeWaitingCommand(std::string_view parameters) {
  if (parameters.find('%') != std::string_view::npos) return true;
  for (std::string_view word : kWaitingCommandWords)
    if (HoldsNoCase(parameters, word)) return true;
  return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL ExtensionCallMayWait(
    EXTENSION_CONTROL_BLOCK* block) {
  static_assert(std::is_same_v<decltype(&ExtensionCallMayWait), ExtensionCallMayWaitFn>);
  qornisapi::Site* site = qornisapi::LoadedSite();
  if (block == nullptr || site == nullptr) return FALSE_VALUE;  // the fault answer waits on nothing
  // In browser scope each session has its own data source.
  if (site->login_settings().scope != operationen::LoginScope::Process) return TRUE_VALUE;
  const std::string_view query = block->lpszQueryString == nullptr ? "" : block->lpszQueryString;
  const std::string_view body(reinterpret_cast<const char*>(block->lpbData),
                              block->lpbData == nullptr ? 0 : block->cbAvailable);
  if (MayBeWaitingCommand(query) || MayBeWaitingCommand(body)) return TRUE_VALUE;
  return site->connection_text().MayWait() ? TRUE_VALUE : FALSE_VALUE;
}
