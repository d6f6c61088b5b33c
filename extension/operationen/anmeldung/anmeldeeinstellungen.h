// The operator's settings of the login, read with the extension's other
// settings once at load (settings.h): whose login a request is served with
// (the one of the whole process, or its browser's), how long a browser's
// login lasts, and how many failed logins one client address may make. Without any of them the
// extension behaves as it always has: one login for the whole process.
#pragma once

#include <chrono>
#include <cstddef>

namespace qornisapi {
class SettingReader;
}

namespace operationen {

enum class LoginScope {
  Process,  // QORN_LOGIN_SCOPE=process, the default: one setting serves every browser
  Browser,  // QORN_LOGIN_SCOPE=browser: each browser is served with its own login's setting
};

struct LoginSettings {
  LoginScope scope = LoginScope::Process;
  // A browser's login ends after this long without a page (QORN_SESSION_IDLE_SECONDS)...
  std::chrono::seconds session_idle{8 * 60 * 60};
  // ... and this long after it began, however busy (QORN_SESSION_LIFETIME_SECONDS).
  std::chrono::seconds session_lifetime{24 * 60 * 60};
  // Logins kept at most (QORN_SESSION_LIMIT); the oldest goes when a new one
  // would pass it. Each costs a few hundred bytes.
  std::size_t session_limit = 10000;
  // Logins of one account (one user on one data source) kept at most
  // (QORN_SESSIONS_PER_ACCOUNT): its own oldest goes when a new one would
  // pass it, so one account that logs in over and over never pushes the other
  // accounts' logins out. A team sharing one account has room for 100 browsers.
  std::size_t sessions_per_account = 100;
  // Failed logins one client address may make within the window
  // (QORN_LOGIN_FAILURE_LIMIT, QORN_LOGIN_FAILURE_WINDOW_SECONDS); past them
  // its logins are refused untried until the window ends.
  std::size_t failure_limit = 10;
  std::chrono::seconds failure_window{60};
};

// Reads the login settings with the extension's one reader; a wrong one is
// one of its problems, naming the setting (never the value), and keeps the
// default.
LoginSettings ReadLoginSettings(qornisapi::SettingReader& reader);

}  // namespace operationen
