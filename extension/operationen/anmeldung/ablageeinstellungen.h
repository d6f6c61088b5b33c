// The operator's settings of a session store that several hosts share, read
// with the extension's other settings once at load (settings.h): where the
// store is (QORN_SESSION_STORE: sqlite:PATH or a postgresql:// location, as
// the names file writes them), the file of the key that seals what a session
// keeps secret (QORN_SESSION_KEY_FILE, made by `qornadmin session-key`), and
// for a store on a database server the file of the store's own login
// (QORN_SESSION_STORE_LOGIN_FILE). Without QORN_SESSION_STORE the sessions
// stay in the process, as they always have. Both files must be readable by
// the service alone; a problem names the setting and the file, never a byte
// of either.
#pragma once

#include <array>
#include <string>

#include "platform/crypto.h"

namespace qornisapi {
class SettingReader;
}

namespace operationen {

enum class LoginScope;

struct SessionStoreSettings {
  SessionStoreSettings() = default;
  ~SessionStoreSettings();
  SessionStoreSettings(const SessionStoreSettings&) = default;
  SessionStoreSettings& operator=(const SessionStoreSettings&) = default;
  SessionStoreSettings(SessionStoreSettings&&) = default;
  SessionStoreSettings& operator=(SessionStoreSettings&&) = default;

  bool IsShared() const { return !location.empty(); }

  std::string location;  // as the operator wrote it; empty: the session table of the process
  std::string key_file;  // the key's file, for the messages that name it
  std::array<unsigned char, platform::kSecretKeyBytes> key{};
  // The store's own login on a database server; empty for a SQLite store.
  std::string user;
  std::string password;
};

// The longest login file taken: a user and a password, each at most as long
// as a login page's field (1,024 bytes), and their line breaks.
inline constexpr std::size_t kStoreLoginFileLimit = 2 * 1024 + 2;

SessionStoreSettings ReadSessionStoreSettings(qornisapi::SettingReader& reader, LoginScope scope);

}  // namespace operationen
