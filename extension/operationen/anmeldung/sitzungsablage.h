// The session store that several hosts share (QORN_SESSION_STORE): the
// sessions of browser scope in a table of their own, qorn_sitzungen, of a
// SQLite file or a PostgreSQL database, so that every host naming the store
// serves every browser that logged in on any of them, and a restart logs
// nobody out. A row holds the identifier only as a keyed digest, the account
// only as a keyed digest, and the session's setting (with the password the
// pool opens the browser's connections with) and its owner only sealed with
// the operator's session key (platform/crypto.h), each box bound to its row;
// every host takes its digests and its seal from the same key file, and the
// store keeps a check value of the key, so a host with another key is refused
// at load. The limits are those of the session table (sitzungen.h), counted
// over the store: logout, revocation (the pool's login check), idle time,
// lifetime and the bounds hold whichever host serves the next page, as every
// page reads its session's row. A page writes the row's last use only when
// the stored one is older than a step (LastUseStep), so that pages cost a read;
// the idle time thus counts from at most a step before the last page, and a
// session ends at most that much early, never late. Times are wall-clock
// milliseconds, which the hosts must agree on (NTP). A session that ends by
// its times or to make room is logged by the host that removes its row; a
// store that stops answering, and answers again, one line each.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"
#include "operationen/anmeldung/ablageeinstellungen.h"
#include "operationen/anmeldung/ablageverbindung.h"
#include "operationen/anmeldung/sitzungen.h"

namespace operationen {

// How stale the stored last use of a session may grow before a page writes
// it: half a minute, or an eighth of the idle time when that is shorter, so a
// short idle time is still kept to within an eighth of itself.
std::chrono::milliseconds LastUseStep(const LoginSettings& limits);

class SessionStore final : public SessionsAtNow<SessionStore, std::chrono::system_clock> {
 public:
  using Clock = std::chrono::system_clock;

  // Opens the store SETTINGS name (they outlive it) through CLIENT, makes its
  // tables on first use, and checks that the store holds the sessions of this
  // key. Raises adodb::Error with the reason, which names the key's file,
  // never the key.
  SessionStore(const SessionStoreSettings& settings, adodb::Client& client);
  ~SessionStore() override;

  // The calls of Sessions at the time `now`. A store that fails makes Create
  // and End raise adodb::Error (the page says it failed), and SettingOf and
  // HeldSettings find no session (logged).
  using SessionsAtNow::Create;
  using SessionsAtNow::HeldSettings;
  using SessionsAtNow::SettingOf;
  std::string Create(std::string setting, std::string account, const LoginSettings& limits,
                     Clock::time_point now, LoginOwner owner);
  std::optional<std::string> SettingOf(std::string_view id, const LoginSettings& limits,
                                       Clock::time_point now);
  std::vector<std::string> HeldSettings(const LoginSettings& limits, Clock::time_point now);
  std::optional<LoginOwner> End(std::string_view id) override;

 private:
  struct Keys;
  template <typename Call>
  auto WithStore(Call call);
  void MakeTables(const SessionStoreSettings& settings);
  // The line of a failure, or of the answer after one, once per change.
  void NoteFailure(const adodb::Error& e);
  void NoteAnswer();

  std::unique_ptr<Keys> keys_;
  StoreConnections connections_;
  std::atomic<bool> failing_{false};  // since the last call that failed, none answered
};

}  // namespace operationen
