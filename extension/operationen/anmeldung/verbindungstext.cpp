// ConnectionText, the one connection setting of the whole process, the
// setting each request opens with in either login scope, and the layout in
// which the login writes it.
#include "operationen/anmeldung/verbindungstext.h"

#include <mutex>
#include <optional>
#include <utility>

#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "operationen/anmeldung/sitzungen.h"
#include "site.h"

namespace operationen {
namespace {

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

std::string ConnectionText::Copy() const {
  std::lock_guard lock(lock_);
  return text_;
}

std::string RequestConnectionText(const IsapiHlp::Request& request) {
  qornisapi::Site& site = request.site();
  const LoginSettings& settings = site.login_settings();
  if (settings.scope == LoginScope::Process) return site.connection_text().Copy();
  // The one live session the cookies name serves the request. A browser holds
  // one qorn_sitzung of this site, so a second live one was planted, and which
  // is the browser's own cannot be told: then neither serves, as logged out,
  // and the next login ends both.
  std::optional<std::string> served_id, served;
  for (std::string& id : RequestSessionIds(request)) {
    if (served_id == id) continue;
    std::optional<std::string> setting = site.sessions().SettingOf(id, settings);
    if (!setting) continue;
    if (served) return {};
    served_id = std::move(id);
    served = std::move(setting);
  }
  return served.value_or(std::string());
}

bool IsLoggedOutBrowser(const IsapiHlp::Request& request, std::string_view setting) {
  return setting.empty() && request.site().login_settings().scope == LoginScope::Browser;
}

void ConnectionText::Replace(std::string setting, LoginOwner owner) {
  std::lock_guard lock(lock_);
  text_.swap(setting);
  owner_ = std::move(owner);
}  // the old setting is released after the lock

std::optional<LoginOwner> ConnectionText::Clear() {
  std::string old;
  std::optional<LoginOwner> owner;
  {
    std::lock_guard lock(lock_);
    text_.swap(old);
    if (!old.empty()) owner = std::move(owner_);
    owner_ = {};
  }
  return owner;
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
