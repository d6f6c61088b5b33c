// The password prompt: echo switched off at a terminal and always switched
// back on, also when reading fails; a plain line from a pipe.
#include "secret_input.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "adodb/code_page.h"
#include "catalogue_failure.h"
#include "utf8_text.h"

namespace qorn_db {
namespace {

// Switches echo off on a terminal for as long as it lives.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) throw CatalogueFailure("cannot read the terminal settings");
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    if (tcsetattr(fd_, TCSAFLUSH, &quiet) != 0) throw CatalogueFailure("cannot switch echo off");
  }
  ~EchoOff() noexcept { tcsetattr(fd_, TCSAFLUSH, &saved_); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
};

// One line without its line end (LF or CR LF); nullopt when input ends at once.
std::optional<Secret> ReadLine() {
  std::string line;
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() == kMaxPasswordBytes) {
      sodium_memzero(line.data(), line.size());
      throw CatalogueFailure("the password is longer than " + std::to_string(kMaxPasswordBytes) +
                             " bytes");
    }
    line.push_back(static_cast<char>(c));
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Secret(std::move(line));
}

// A C0 or C1 control character, or DEL, in UTF-8 text.
bool HoldsControlCharacter(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

// Only a password the login page can send is taken: the page sends its text
// in Windows-1252 and the database client turns it into UTF-8 before the
// login checks it against the stored hash of the UTF-8 text, so a character
// the code page lacks can never arrive. Nor can a control character: a
// browser's password field drops line breaks, a tab moves to the next field,
// and a tab or line end at either end is dropped from the connection setting
// the login builds. The messages never show the password.
Secret Required(std::optional<Secret> entered) {
  if (!entered) throw CatalogueFailure("no password on standard input");
  const std::string_view password = entered->view();
  if (password.empty()) throw CatalogueFailure("the password is empty");
  if (!IsUtf8(password)) throw CatalogueFailure("the password is not UTF-8 text");
  if (!adodb::IsWindows1252Text(password))
    throw CatalogueFailure(
        "the password holds a character outside Windows-1252 (such as a Cyrillic or Greek "
        "letter): the login page sends its text in Windows-1252, so this password could "
        "never log in; choose one of Latin letters, digits and signs");
  if (HoldsControlCharacter(password))
    throw CatalogueFailure(
        "the password holds a control character (a tab, a line break or another), which "
        "the login page cannot send");
  return std::move(*entered);
}

}  // namespace

Secret::~Secret() noexcept { sodium_memzero(text_.data(), text_.size()); }

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) {
  sodium_memzero(other.text_.data(), other.text_.size());
  other.text_.clear();
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    sodium_memzero(text_.data(), text_.size());
    text_ = std::move(other.text_);
    other.text_.clear();
  }
  return *this;
}

Secret ReadNewPassword(std::string_view user) {
  if (!isatty(STDIN_FILENO)) return Required(ReadLine());
  EchoOff quiet(STDIN_FILENO);
  std::cerr << "Password for " << user << ": " << std::flush;
  Secret first = Required(ReadLine());
  std::cerr << "Repeat the password: " << std::flush;
  Secret second = Required(ReadLine());
  if (first.view().size() != second.view().size() ||
      sodium_memcmp(first.view().data(), second.view().data(), first.view().size()) != 0)
    throw CatalogueFailure("the two passwords differ");
  return first;
}

std::optional<Secret> ReadInputLine(std::string_view prompt, bool secret) {
  if (!isatty(STDIN_FILENO)) return ReadLine();
  std::optional<EchoOff> quiet;
  if (secret) quiet.emplace(STDIN_FILENO);
  std::cerr << prompt << std::flush;
  return ReadLine();
}

}  // namespace qorn_db
