// The extension's settings: one value, read once at load by one reader, from
// which the Site is made. Each setting is named (QORN_LOGIN_SCOPE, ...) and
// looked up by its name: in the extension's environment by default, at load
// in what the host handed over first (setting_sources.h), or in whatever a
// caller hands the reader (the tests give theirs as a list). A
// wrong value is one problem line naming the setting, never its value; every
// setting is read, so that one look shows every wrong one.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adodb/adodb.h"
#include "operationen/anmeldung/ablageeinstellungen.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"

namespace qornisapi {

struct Settings {
  operationen::LoginSettings login;
  // Where the sessions of browser scope are kept (QORN_SESSION_STORE, ...):
  // none named, the session table of the process.
  operationen::SessionStoreSettings session_store;
  // Idle database connections kept, all data sources and logins together
  // (QORN_POOL_LIMIT): handed to the database client's pool at load.
  std::size_t pool_limit = adodb::default_pool_limit;
  // The database client's own settings, handed to it at load: its names file
  // (QORN_DATASOURCES) and the lifetime of pooled server connections
  // (QORN_PG_CONNECTION_LIFETIME_SECONDS). Left unset, as a Site a test makes
  // has it, the client takes the names file from the environment as it looks
  // it up.
  adodb::ClientSettings database;
  // The decimal separator of the server's regional settings (LC_ALL,
  // LC_NUMERIC or LANG, as the C library reads them); the process locale
  // itself is left as it is.
  char decimal_separator = '.';
};

// The value of the setting `name`; nullopt when there is none. An empty value
// counts as none.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The extension's environment.
std::optional<std::string> FromEnvironment(std::string_view name);

// The one reader of settings, and of numbers in them: what it has read, and
// what is wrong, one line per wrong setting.
class SettingReader {
 public:
  explicit SettingReader(SettingLookup lookup) : lookup_(std::move(lookup)) {}

  // The setting's text; nullopt when it is absent or empty.
  std::optional<std::string> Text(std::string_view name) const;
  // A whole number from 1 to kMaxSetting; an absent or empty setting keeps `out`.
  void Count(std::string_view name, std::size_t& out);
  void Seconds(std::string_view name, std::chrono::seconds& out);
  // Records that `name` holds a value it cannot take: "NAME must be EXPECTED".
  void Refuse(std::string_view name, std::string_view expected);
  // Records a problem another part found, as it words it.
  void Problem(std::string line) { problems_.push_back(std::move(line)); }

  const std::vector<std::string>& problems() const { return problems_; }

 private:
  bool ReadCount(std::string_view name, unsigned long long& out);

  SettingLookup lookup_;
  std::vector<std::string> problems_;
};

// Largest count or number of seconds taken: ten years, far past any sensible setting.
inline constexpr unsigned long long kMaxSetting = 10ULL * 365 * 24 * 60 * 60;

// Every setting of the extension, read through `lookup`, and the problems:
// none when the extension may start with them. Without QORN_DATASOURCES the
// client is handed no names file, and looks in the environment as it looks
// up a name.
struct SettingsRead {
  Settings settings;
  std::vector<std::string> problems;
};
SettingsRead ReadSettings(const SettingLookup& lookup = FromEnvironment);

}  // namespace qornisapi
