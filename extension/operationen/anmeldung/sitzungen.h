// The sessions of browser scope: one per browser that logged in, named by a
// random identifier that only its cookie carries, holding the connection
// setting its pages open with (written with the names-file entry the login
// reached, never the typed name, so a session's size is bounded by the
// login's fields) and the account it belongs to. Sessions end at logout,
// after the idle time, after the absolute lifetime, when their account has
// as many as it may and logs in once more (its own oldest goes), or when
// there are as many as may be and a newer login needs the room (the oldest
// goes first). Where they are kept is the operator's choice (Sessions): the
// session table of this file, in the process, which a restart empties (the
// default), or a store that several hosts share (sitzungsablage.h).
//
// The session table: the Site holds the one of the process. Identifiers are
// kept only as keyed digests, compared in constant time, and never logged.
// Thread-safe; its one lock is held only to look up, add or remove an entry,
// never while a database is contacted. A session that ends by its idle time
// or lifetime, or to make room, is logged (anmeldeprotokoll.h) when the table
// finds it so: at its browser's next page, or at a later login.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "IsapiHlp.h"
#include "operationen/anmeldung/anmeldeeinstellungen.h"
#include "operationen/anmeldung/anmeldeprotokoll.h"

namespace operationen {

// The cookie's name; its value is the identifier.
inline constexpr std::string_view kSessionCookieName = "qorn_sitzung";

// Where the Site keeps the sessions of browser scope. Every call is
// thread-safe.
class Sessions {
 public:
  Sessions() = default;
  virtual ~Sessions() = default;
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // A new session for `setting` of `account` (any text that names one user on
  // one data source), logged as `owner`'s: its identifier (NewSessionId).
  virtual std::string Create(std::string setting, std::string account, const LoginSettings& limits,
                             LoginOwner owner) = 0;
  // The setting of the live session `id`, which counts as used now; nullopt
  // for an unknown, malformed or expired identifier (an expired one is removed).
  virtual std::optional<std::string> SettingOf(std::string_view id,
                                               const LoginSettings& limits) = 0;
  // Ends the session `id`, when there is one: whose it was; nullopt for none.
  virtual std::optional<LoginOwner> End(std::string_view id) = 0;
  // The settings of the live sessions, each once, for the health probe:
  // logins the process holds anyway. Counts as no session's use.
  virtual std::vector<std::string> HeldSettings(const LoginSettings& limits) = 0;
};

// The calls of Sessions at the time TimeSource gives now, for a KEEPER whose
// own calls take the time (so that its tests can set it): it declares
// Create, SettingOf and HeldSettings with the time before the owner, and End.
template <typename Keeper, typename TimeSource>
class SessionsAtNow : public Sessions {
 public:
  std::string Create(std::string setting, std::string account, const LoginSettings& limits,
                     LoginOwner owner) override {
    return keeper().Create(std::move(setting), std::move(account), limits, TimeSource::now(),
                           std::move(owner));
  }
  std::optional<std::string> SettingOf(std::string_view id, const LoginSettings& limits) override {
    return keeper().SettingOf(id, limits, TimeSource::now());
  }
  std::vector<std::string> HeldSettings(const LoginSettings& limits) override {
    return keeper().HeldSettings(limits, TimeSource::now());
  }

 private:
  Keeper& keeper() { return static_cast<Keeper&>(*this); }
};

// A new identifier: 256 random bits from the system written in 43
// characters of URL-safe base64.
std::string NewSessionId();
// Whether `id` has the form NewSessionId gives; no other is ever looked up.
bool IsWellFormedSessionId(std::string_view id);

class SessionTable final : public SessionsAtNow<SessionTable, std::chrono::steady_clock> {
 public:
  using Clock = std::chrono::steady_clock;

  SessionTable();
  ~SessionTable() override;

  // The calls of Sessions at the time `now`.
  using SessionsAtNow::Create;
  using SessionsAtNow::HeldSettings;
  using SessionsAtNow::SettingOf;
  std::string Create(std::string setting, std::string account, const LoginSettings& limits,
                     Clock::time_point now, LoginOwner owner = {});
  std::optional<std::string> SettingOf(std::string_view id, const LoginSettings& limits,
                                       Clock::time_point now);
  std::vector<std::string> HeldSettings(const LoginSettings& limits, Clock::time_point now);
  std::optional<LoginOwner> End(std::string_view id) override;

  std::size_t Size();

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
