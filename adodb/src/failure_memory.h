// Logins that failed to open, remembered for a few seconds, so that a stored
// wrong login does not cost one password check (or one connect to a dead
// server) per request. A login is known by the pool's key (the names-file
// entry and the login, whatever the spelling of the setting) and remembered
// only as a keyed hash of it: the password never stays in memory here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace adodb::detail {

// The message of the failure when the login of this key failed a moment ago.
std::optional<std::string> RememberedFailure(std::string_view key);

void RememberFailure(std::string_view key, const std::string& why);

// Forgets the failure of this key: a connect of its login went through, so
// the server is back (or the account was mended), and no Open of it may be
// refused by what failed a moment before.
void ForgetFailure(std::string_view key);

// Forgets every failure (tests use it; so may an administrator's reload).
void ForgetFailures();

}  // namespace adodb::detail
