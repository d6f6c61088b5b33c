// The Site: all the extension's mutable state, made once at load from one
// Settings value (GetExtensionVersion) and reached by every handler through
// its Request. Nothing else in the extension is process-wide: the exports
// reach the one Site of the loaded library (loaded_site.h), and a test makes
// as many Sites as it needs, each with its own settings.
#pragma once

#include <memory>
#include <mutex>

#include "adodb/adodb.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "operationen/anmeldung/fehlversuche.h"
#include "operationen/anmeldung/sitzungen.h"
#include "operationen/anmeldung/verbindungstext.h"
#include "operationen/rahmen/ohne_aenderungen.h"
#include "settings.h"

namespace qornisapi {

class Site {
 public:
  // The database client is made with settings.database; its pool takes its
  // bound from settings.pool_limit. With a session store named, opens it:
  // raises adodb::Error, naming the setting, when it cannot.
  explicit Site(Settings settings);
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  const Settings& settings() const { return settings_; }
  const operationen::LoginSettings& login_settings() const { return settings_.login; }
  char decimal_separator() const { return settings_.decimal_separator; }

  // The process-wide login (Anmelden, Abmelden) and its lock.
  operationen::ConnectionText& connection_text() { return connection_text_; }
  // The logins of browser scope: the session table of the process, or the
  // store the settings name.
  operationen::Sessions& sessions() { return *sessions_; }
  // The failed logins per client address, in either scope.
  operationen::FailedLogins& failed_logins() { return failed_logins_; }
  // Every connection of the site is opened through its database client: its
  // pool, memory of failed logins, data-source watch and verified logins.
  adodb::Client& database_client() { return database_client_; }
  const adodb::Client& database_client() const { return database_client_; }
  // Held from reading the largest number to commit or rollback (neue_nummer.h).
  std::mutex& new_number_lock() { return new_number_lock_; }
  // The data sources already named on the error stream as keeping no change history.
  operationen::HistoryNotices& history_notices() { return history_notices_; }

 private:
  const Settings settings_;
  operationen::ConnectionText connection_text_;
  operationen::FailedLogins failed_logins_;
  std::mutex new_number_lock_;  // held from reading the largest number to commit or rollback
  operationen::HistoryNotices history_notices_;
  adodb::Client database_client_;
  std::unique_ptr<operationen::Sessions> sessions_;  // after the client a store connects through
};

}  // namespace qornisapi
