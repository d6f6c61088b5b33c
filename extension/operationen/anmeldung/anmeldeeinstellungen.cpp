// Reading the login settings, with the reader of all the extension's settings.
#include "operationen/anmeldung/anmeldeeinstellungen.h"

#include <string>
#include <string_view>

#include "settings.h"

namespace operationen {
namespace {

// An unset variable returns early and a refused one leaves `out` unassigned, so in both cases the
// caller's default stands. The comparison is exact and case-sensitive: "browser" selects the
// scope, "Browser" is refused.
void ReadScope(qornisapi::SettingReader& reader, LoginScope& out) {
  const std::optional<std::string> text = reader.Text("QORN_LOGIN_SCOPE");
  if (!text) return;
  const std::string_view scope(*text);
  if (scope == "process") out = LoginScope::Process;
  else if (scope == "browser") out = LoginScope::Browser;
  else reader.Refuse("QORN_LOGIN_SCOPE", "process or browser");
}

}  // namespace

LoginSettings ReadLoginSettings(qornisapi::SettingReader& reader) {
  // Starts from the defaults in the member initializers. Each call below gets its field by
  // reference, so a default changed in the struct needs no change here.
  LoginSettings read;
  ReadScope(reader, read.scope);
  reader.Seconds("QORN_SESSION_IDLE_SECONDS", read.session_idle);
  reader.Seconds("QORN_SESSION_LIFETIME_SECONDS", read.session_lifetime);
  reader.Count("QORN_SESSION_LIMIT", read.session_limit);
  reader.Count("QORN_SESSIONS_PER_ACCOUNT", read.sessions_per_account);
  reader.Count("QORN_LOGIN_FAILURE_LIMIT", read.failure_limit);
  reader.Seconds("QORN_LOGIN_FAILURE_WINDOW_SECONDS", read.failure_window);
  return read;
}

}  // namespace operationen
