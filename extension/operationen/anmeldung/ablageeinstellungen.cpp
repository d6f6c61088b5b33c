// Reading the settings of the session store, with the reader of all the
// extension's settings: the location checked as a names-file line is, the
// key and the login read from their private files.
#include "operationen/anmeldung/ablageeinstellungen.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "adodb/admin.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "platform/private_file.h"
#include "settings.h"

namespace operationen {
namespace {

constexpr std::string_view kStore = "QORN_SESSION_STORE";
constexpr std::string_view kKeyFile = "QORN_SESSION_KEY_FILE";
constexpr std::string_view kLoginFile = "QORN_SESSION_STORE_LOGIN_FILE";

// The most of a key file read: enough to tell a key's 32 bytes from a file
// that holds more (a key written as text, another file named by mistake).
constexpr std::size_t kKeyFileReadLimit = 1024;

std::string Named(std::string_view setting, std::string_view rest) {
  std::string line(setting);
  line += ' ';
  line += rest;
  return line;
}

// A problem of the file a setting names: "SETTING: PATH: what is wrong".
std::string OfFile(std::string_view setting, std::string_view problem) {
  std::string line(setting);
  line += ": ";
  line += problem;
  return line;
}

// Whether the location is one of a store's: a SQLite file or a PostgreSQL
// database; the problem when not. A relative path is the host's working folder's.
std::optional<bool> ReadLocation(qornisapi::SettingReader& reader, const std::string& text) {
  try {
    if (!adodb::admin::IsLocation(text))
      throw adodb::Error("it names no sqlite: or postgresql:// location");
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    const adodb::admin::Location where = adodb::admin::ResolveLocation(text, folder);
    if (where.IsServer() && !where.IsPostgresql())
      throw adodb::Error("a store is a SQLite file (sqlite:PATH) or a PostgreSQL database");
    return where.IsServer();
  } catch (const adodb::Error& e) {
    reader.Problem(Named(kStore, std::string("is refused: ") + e.what()));
    return std::nullopt;
  }
}

void ReadKey(qornisapi::SettingReader& reader, SessionStoreSettings& read) {
  const std::optional<std::string> file = reader.Text(kKeyFile);
  if (!file) {
    reader.Problem(Named(
        kKeyFile, "must name the file of the session key (qornadmin session-key FILE makes one)"));
    return;
  }
  read.key_file = *file;
  qornisapi::platform::PrivateFileRead key =
      qornisapi::platform::ReadPrivateFile(*file, kKeyFileReadLimit);
  if (!key.problem.empty()) return reader.Problem(OfFile(kKeyFile, key.problem));
  if (key.bytes.size() != read.key.size()) {
    reader.Problem(OfFile(kKeyFile, *file + ": holds no session key (" +
                                        std::to_string(read.key.size()) +
                                        " bytes, as qornadmin session-key makes it)"));
  } else {
    std::memcpy(read.key.data(), key.bytes.data(), read.key.size());
  }
  platform::Wipe(key.bytes.data(), key.bytes.size());
}

// The store's own login: the user on the first line, the password on the
// second, a line break after it or not.
void ReadLogin(qornisapi::SettingReader& reader, SessionStoreSettings& read) {
  const std::optional<std::string> file = reader.Text(kLoginFile);
  if (!file) {
    reader.Problem(Named(
        kLoginFile,
        "must name the file of the store's user and password (a store on a database server)"));
    return;
  }
  qornisapi::platform::PrivateFileRead login =
      qornisapi::platform::ReadPrivateFile(*file, kStoreLoginFileLimit);
  if (!login.problem.empty()) return reader.Problem(OfFile(kLoginFile, login.problem));
  std::string_view text(login.bytes);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const std::size_t line_break = text.find('\n');
  if (line_break == std::string_view::npos || line_break == 0 || line_break + 1 == text.size() ||
      text.find('\n', line_break + 1) != std::string_view::npos) {
    reader.Problem(
        OfFile(kLoginFile,
               *file + ": must hold the user on its first line and the password on its second"));
  } else {
    read.user = text.substr(0, line_break);
    read.password = text.substr(line_break + 1);
  }
  platform::Wipe(login.bytes.data(), login.bytes.size());
}

}  // namespace

SessionStoreSettings::~SessionStoreSettings() {
  platform::Wipe(key.data(), key.size());
  platform::Wipe(password.data(), password.size());
}

SessionStoreSettings ReadSessionStoreSettings(qornisapi::SettingReader& reader, LoginScope scope) {
  SessionStoreSettings read;
  const std::optional<std::string> location = reader.Text(kStore);
  if (!location) {
    for (std::string_view setting : {kKeyFile, kLoginFile})
      if (reader.Text(setting))
        reader.Problem(Named(setting, "is for a session store, and QORN_SESSION_STORE names none"));
    return read;
  }
  if (!platform::CanSealSecrets()) {
    reader.Problem(
        Named(kStore, "names a store this build has none of: its sessions stay in the process"));
    return read;
  }
  if (scope != LoginScope::Browser)
    reader.Problem(
        Named(kStore, "holds the sessions of browser scope: QORN_LOGIN_SCOPE must be browser"));
  const std::optional<bool> on_server = ReadLocation(reader, *location);
  ReadKey(reader, read);
  if (on_server.value_or(false)) {
    ReadLogin(reader, read);
  } else if (on_server && reader.Text(kLoginFile)) {
    reader.Problem(
        Named(kLoginFile, "is for a store on a database server: a SQLite store takes no login"));
  }
  if (on_server) read.location = *location;
  return read;
}

}  // namespace operationen
