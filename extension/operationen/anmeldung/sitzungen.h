// The session table of browser scope: one entry per browser that logged in,
// named by a random identifier that only its cookie carries, holding the
// connection setting its pages open with (written with the names-file entry
// the login reached, never the typed name, so an entry's size is bounded by
// the login's fields) and the account it belongs to. Entries end at logout,
// after the idle time, after the absolute lifetime, when their account has
// as many as it may and logs in once more (its own oldest goes), or when the
// table is full and a newer login needs the room (the oldest goes first); a
// restart ends them all. The Site holds the table of the process.
// Identifiers are kept only as keyed digests, compared in constant time, and
// never logged. Thread-safe; its one lock is held only to look up, add or
// remove an entry, never while a database is contacted. A session that ends
// by its idle time or lifetime, or to make room, is logged (anmeldeprotokoll.h)
// when the table finds it so: at its browser's next page, or at a later login.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "IsapiHlp.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "operationen/anmeldung/anmeldeprotokoll.h"

namespace operationen {

// The cookie's name; its value is the identifier.
inline constexpr std::string_view kSessionCookieName = "qorn_sitzung";

class SessionTable {
 public:
  using Clock = std::chrono::steady_clock;

  SessionTable();
  ~SessionTable();
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;

  // A new session for `setting` of `account` (any text that names one user on
  // one data source), logged as `owner`'s: its identifier, 256 random bits
  // from the system written in 43 characters of URL-safe base64.
  std::string Create(std::string setting, std::string account, const LoginSettings& limits,
                     Clock::time_point now = Clock::now(), LoginOwner owner = {});
  // The setting of the live session `id`, which counts as used now; nullopt
  // for an unknown, malformed or expired identifier (an expired one is removed).
  std::optional<std::string> SettingOf(std::string_view id, const LoginSettings& limits,
                                       Clock::time_point now = Clock::now());
  // Ends the session `id`, when there is one: whose it was; nullopt for none.
  std::optional<LoginOwner> End(std::string_view id);

  std::size_t Size();

  // The settings of the live sessions, each once, for the health probe:
  // logins the process holds anyway. Counts as no session's use.
  std::vector<std::string> HeldSettings(const LoginSettings& limits,
                                        Clock::time_point now = Clock::now());

 private:
  class Table;
  std::unique_ptr<Table> table_;
};

// Every value of a qorn_sitzung cookie that `request` carries, in the order
// of its Cookie header; none when it carries none. A browser sends one per
// path it holds one for, the narrower path first, so a cookie planted for
// a narrower path (by a related host, or over plain HTTP) comes before the
// real one: each is tried, so that none can hide another.
std::vector<std::string> RequestSessionIds(const IsapiHlp::Request& request);

}  // namespace operationen
