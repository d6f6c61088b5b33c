// The login events on the extension's error stream (the host's standard
// error, the journal under systemd), one line each, written as the database
// client writes its lines: "qornisapi: " and the event, in one write. A line
// names the user, the data source (the name of the names-file entry the
// login reached, or the name as typed when it reached none; never the
// entry's location) and the client address, and never a password, a
// session identifier or a connection setting. Every text that comes from
// outside passes LoggedText, so that none can end its line early, forge
// another line or fill the journal. The events are logged in either login
// scope: a line changes no page, and an operator watches the logins of one
// site the same way whichever scope it runs in.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace operationen {

// Whose login an event is about, as the lines name it.
struct LoginOwner {
  std::string user;         // as typed at the login
  std::string data_source;  // the names-file entry's name, or the typed name when it names none
};

namespace login_log {

// The longest text from outside a line carries, in bytes before escaping:
// user and data-source names are a few dozen bytes. Past it the text is cut
// and "..." marks the cut, so that a line stays short (one write of the
// error stream) whatever a login sends: a field may hold 1,024 bytes.
inline constexpr std::size_t kLoggedTextLimit = 64;

// `text` as a line carries it: printable ASCII as it is, every other byte
// (control characters, line breaks, Windows-1252 letters) and '"' and '\'
// as \xHH; at most kLoggedTextLimit bytes of it, then "...".
std::string LoggedText(std::string_view text);

// Why a login was refused.
enum class Refusal {
  WrongLogin,         // the data source did not open with the user and password
  LockedOut,          // the client address failed too often: refused untried
  UnknownDataSource,  // the names file has no such entry (or is refused as a whole)
  FieldTooLong,       // a field longer than any login's: refused untried
};

// Why a session of browser scope ended, other than a logout.
enum class SessionEnd {
  IdleTime,      // no page for QORN_SESSION_IDLE_SECONDS
  Lifetime,      // QORN_SESSION_LIFETIME_SECONDS since its login
  AccountBound,  // its account logged in once more at QORN_SESSIONS_PER_ACCOUNT
  TableFull,     // a newer login needed the room at QORN_SESSION_LIMIT
};

// `client` is the address the server passes on (REMOTE_ADDR); empty for none.
void LoginOpened(const LoginOwner& who, std::string_view client);
void LoginRefused(const LoginOwner& who, std::string_view client, Refusal why);
void LockoutStarted(std::string_view client, std::size_t failures, std::chrono::seconds window);
void LockoutEnded(std::string_view client);
void LoggedOut(const LoginOwner& who, std::string_view client);
void SessionEnded(const LoginOwner& who, SessionEnd why);
// The session store several hosts share stopped answering (its pages are
// served as logged out meanwhile; REASON is the database client's message),
// and answers again: one line each, at the change.
void SessionStoreFailed(std::string_view reason);
void SessionStoreAnswers();

}  // namespace login_log
}  // namespace operationen
