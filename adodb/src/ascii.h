// Letter case of ASCII letters only: keywords, data-source names and column
// aliases compare without regard to it, whatever the process locale says.
// Blanks likewise: those around the keywords and values of connection strings.
#pragma once

#include <string>
#include <string_view>

namespace adodb::detail {

inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks as C's isspace has them in the "C" locale (IsBlank and the vertical
// tab and form feed): what the lines of the names file are trimmed of.
inline bool IsSpace(char c) { return IsBlank(c) || c == '\v' || c == '\f'; }

template <bool (*Drop)(char)>
std::string_view TrimWith(std::string_view s) {
  while (!s.empty() && Drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && Drop(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view TrimBlanks(std::string_view s) { return TrimWith<IsBlank>(s); }
inline std::string_view TrimSpace(std::string_view s) { return TrimWith<IsSpace>(s); }

}  // namespace adodb::detail
