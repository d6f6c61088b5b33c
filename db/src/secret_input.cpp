// The password prompt: echo switched off at a terminal and always switched
// back on, also when reading fails; a plain line from a pipe.
#include "secret_input.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "sqlite_handle.h"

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

Secret Required(std::optional<Secret> entered) {
  if (!entered) throw CatalogueFailure("no password on standard input");
  if (entered->view().empty()) throw CatalogueFailure("the password is empty");
  if (!IsUtf8(entered->view())) throw CatalogueFailure("the password is not UTF-8 text");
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

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t code;
    if (lead < 0x80) { ++i; continue; }
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1Fu; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0Fu; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07u; }
    else return false;
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace qorn_db
