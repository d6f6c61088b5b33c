// Reading a password for qornadmin: from standard input, never from the
// command line (where every user of the machine could read it in the process
// list). At a terminal it is asked for twice without echo; from a pipe it is
// the first line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qorn_db {

// Longest password accepted, in bytes: far beyond any passphrase, and it keeps
// a mistaken pipe (a whole file) from becoming a password.
constexpr std::size_t kMaxPasswordBytes = 1024;

// A text that wipes its bytes when it goes, so the password does not linger
// in freed memory.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  ~Secret() noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

// Reads the password for `user`. Throws CatalogueFailure when input ends
// before anything was typed, the password is empty, too long or not UTF-8,
// holds a character the login page cannot send (one outside Windows-1252, or
// a control character), or the two entries at a terminal differ. The password
// is never echoed.
Secret ReadNewPassword(std::string_view user);

// One line of standard input, for the logins qornadmin copy reads: at a
// terminal asked for with `prompt` on standard error, without echo when
// `secret`; from a pipe simply the next line. nullopt when input has ended.
std::optional<Secret> ReadInputLine(std::string_view prompt, bool secret);

}  // namespace qorn_db
