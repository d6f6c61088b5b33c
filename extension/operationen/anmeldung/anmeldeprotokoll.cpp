// The lines of the login events, and the escaping of the outside texts in them.
#include "operationen/anmeldung/anmeldeprotokoll.h"

#include <cstdio>

namespace operationen::login_log {
namespace {

// One line in one write: stderr is unbuffered, so the lines of concurrent
// requests never mix.
void Write(std::string line) {
  // Prefix and line break join the text before the single fputs; a second call could let another
  // request's output in between.
  line.insert(0, "qornisapi: ");
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

// user "U", data source "D"
std::string Whose(const LoginOwner& who) {
  return "user \"" + LoggedText(who.user) + "\", data source \"" + LoggedText(who.data_source) +
         '"';
}

// client ADDRESS, or "client none" when the server named none.
std::string Client(std::string_view client) {
  return "client " + (client.empty() ? std::string("none") : LoggedText(client));
}

std::string_view Why(Refusal why) {
  switch (why) {
    case Refusal::WrongLogin: return "wrong user or password";
    case Refusal::LockedOut: return "locked out";
    case Refusal::UnknownDataSource: return "data source not known";
    case Refusal::FieldTooLong: return "a field too long";
  }
  // Reached only by a value outside the enumerators; with no default case above, compilers can
  // warn when a new Refusal has no text.
  return "refused";
}

std::string_view Why(SessionEnd why) {
  switch (why) {
    case SessionEnd::IdleTime: return "idle time";
    case SessionEnd::Lifetime: return "lifetime";
    case SessionEnd::AccountBound: return "the account's bound of sessions";
    case SessionEnd::TableFull: return "the full session table";
  }
  return "end";
}

}  // namespace

std::string LoggedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The cut comes before the escaping, so an escape is never split; 64 bytes that all need one
  // grow to 256, plus the three dots.
  const std::string_view kept = text.substr(0, kLoggedTextLimit);
  std::string out;
  out.reserve(kept.size() + 3);
  for (const char c : kept) {
    // Where char is signed, a byte such as 0xE4 is negative: it would fail the range test wrongly
    // understood as a number and give a negative index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
      continue;
    }
    out += "\\x";
    // High half first: 0xE4 gives 14 and 4, written as \xE4.
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  if (kept.size() < text.size()) out += "...";
  return out;
}

void LoginOpened(const LoginOwner& who, std::string_view client) {
  Write("login opened: " + Whose(who) + ", " + Client(client));
}

void LoginRefused(const LoginOwner& who, std::string_view client, Refusal why) {
  Write("login refused: " + Whose(who) + ", " + Client(client) + ": " + std::string(Why(why)));
}

// The window runs from the first failure, not from the lockout: with 10 failures in 60 s, a tenth
// at second 50 leaves 10 s of refusal.
void LockoutStarted(std::string_view client, std::size_t failures, std::chrono::seconds window) {
  Write("lockout of " + Client(client) + " started after " + std::to_string(failures) +
        " failed logins: its logins are refused untried until " + std::to_string(window.count()) +
        " s after its first failure");
}

void LockoutEnded(std::string_view client) { Write("lockout of " + Client(client) + " ended"); }

// Called once for each session a logout ends, so one logout may write several lines.
void LoggedOut(const LoginOwner& who, std::string_view client) {
  Write("logout: " + Whose(who) + ", " + Client(client));
}

// Carries no client address, because a session can be ended by another browser's login that needs
// its room.
void SessionEnded(const LoginOwner& who, SessionEnd why) {
  Write("session ended by " + std::string(Why(why)) + ": " + Whose(who));
}

void SessionStoreFailed(std::string_view reason) {
  Write("session store fails: " + std::string(reason));
}

void SessionStoreAnswers() { Write("session store answers again"); }

}  // namespace operationen::login_log
