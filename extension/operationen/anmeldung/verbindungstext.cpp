// ConnectionText, the one connection setting of the whole process, the
// setting each request opens with in either login scope, and the layout in
// which the login writes it.
#include "operationen/anmeldung/verbindungstext.h"

#include <mutex>
#include <optional>
#include <utility>

#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "operationen/anmeldung/sitzungen.h"

namespace operationen {
namespace {

std::mutex connection_text_lock;  // guards connection_text; never held while a database is contacted
std::string connection_text;      // empty while nobody is logged in

// True when the value must be quoted so that it cannot add or change a keyword.
bool NeedsQuoting(std::string_view value) {
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  return value.find_first_of(";\"'") != std::string_view::npos;
}

void AppendValue(std::string& setting, std::string_view value) {
  if (!NeedsQuoting(value)) {
    setting += value;
    return;
  }
  setting += '"';
  for (char c : value) {
    if (c == '"') setting += '"';
    setting += c;
  }
  setting += '"';
}

}  // namespace

std::string CopyConnectionText() {
  std::lock_guard lock(connection_text_lock);
  return connection_text;
}

std::string RequestConnectionText(const IsapiHlp::Request& request) {
  const LoginSettings& settings = CurrentLoginSettings();
  if (settings.scope == LoginScope::Process) return CopyConnectionText();
  // The one live session the cookies name serves the request. A browser holds
  // one qorn_sitzung of this site, so a second live one was planted, and which
  // is the browser's own cannot be told: then neither serves, as logged out,
  // and the next login ends both.
  std::optional<std::string> served_id, served;
  for (std::string& id : RequestSessionIds(request)) {
    if (served_id == id) continue;
    std::optional<std::string> setting = Sessions().SettingOf(id, settings);
    if (!setting) continue;
    if (served) return {};
    served_id = std::move(id);
    served = std::move(setting);
  }
  return served.value_or(std::string());
}

void ReplaceConnectionText(std::string setting) {
  std::lock_guard lock(connection_text_lock);
  connection_text.swap(setting);
}  // the old setting is released after the lock

void ClearConnectionText() {
  std::string old;
  std::lock_guard lock(connection_text_lock);
  connection_text.swap(old);
}

std::string BuildConnectionText(std::string_view server, std::string_view user,
                                std::string_view password) {
  std::string setting = "Provider=MSDAORA.1;Data Source=";
  AppendValue(setting, server);
  setting += "; User ID=";
  AppendValue(setting, user);
  setting += "; Password=";
  AppendValue(setting, password);
  setting += "; ";
  return setting;
}

}  // namespace operationen
