// ConnectionText, the one connection setting of the whole process, the
// setting each request opens with in either login scope, and the layout in
// which the login writes it.
#include "operationen/verbindungstext.h"

#include <mutex>

#include "operationen/anmeldeeinstellungen.h"
#include "operationen/sitzungen.h"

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
  const std::string id = RequestSessionId(request);
  if (id.empty()) return {};
  return Sessions().SettingOf(id, settings).value_or(std::string());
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
