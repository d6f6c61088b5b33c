// Reading the head of an extension's answer for its framing.
#include "host/extension_answer.h"

#include <string>

namespace isapihost {
namespace {

bool SameName(std::string_view name, std::string_view lower_case) {
  if (name.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_case[i]) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A Content-Length value: digits only, no sign, no list; nullopt otherwise.
std::optional<std::size_t> LengthOf(std::string_view value) {
  value = TrimBlanks(value);
  if (value.empty() || value.size() > 18) return std::nullopt;
  std::size_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length;
}

}  // namespace

std::optional<std::size_t> KeepAliveInsertionPoint(std::string_view answer) {
  // "HTTP/1.x NNN ...": an interim or unreadable status is no answer to keep.
  if (answer.size() < 12 || answer.substr(0, 7) != "HTTP/1." || answer[8] != ' ' ||
      answer[9] < '2' || answer[9] > '5')
    return std::nullopt;
  auto status_end = answer.find("\r\n");
  auto head_end = answer.find("\r\n\r\n");
  if (status_end == std::string_view::npos || head_end == std::string_view::npos)
    return std::nullopt;
  std::size_t body_bytes = answer.size() - (head_end + 4);

  std::optional<std::size_t> length;
  std::size_t line_start = status_end + 2;
  while (line_start < head_end + 2) {
    std::size_t line_end = answer.find("\r\n", line_start);
    std::string_view line = answer.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view name = line.substr(0, colon);
    // A folded line or a blank in a name: the head is not one to read a length from.
    if (name.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    if (SameName(name, "transfer-encoding") || SameName(name, "connection")) return std::nullopt;
    if (SameName(name, "content-length")) {
      if (length) return std::nullopt;  // two lengths: which one frames the body is anyone's guess
      length = LengthOf(value);
      if (!length) return std::nullopt;
    }
  }
  if (!length || *length != body_bytes) return std::nullopt;
  return status_end + 2;
}

}  // namespace isapihost
