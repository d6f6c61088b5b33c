// Decoding of URL-encoded parameters into the ParameterList, and the lookup
// every handler reads them with. The decoding never rejects input: malformed
// escapes decode by the digit rule, and nothing outside the source is read.
#include "IsapiHlp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace IsapiHlp {

namespace {

// Longest server variable read: a request's headers are bounded by the
// server well below this; a longer value is treated as absent.
constexpr DWORD kMaxVariableBytes = 64 * 1024;
}  // namespace

std::optional<std::string> Request::ServerVariable(const char* name) const {
  if (block_.GetServerVariable == nullptr) return std::nullopt;
  std::string buffer(256, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (block_.GetServerVariable(block_.ConnID, const_cast<char*>(name), buffer.data(), &size) !=
        FALSE_VALUE) {
      // The size counts the terminating zero byte; the value ends at the first one.
      buffer.resize(std::min<std::size_t>(size, buffer.size()));
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    // Too small a buffer: the server names the size it needs.
    if (size <= buffer.size() || size > kMaxVariableBytes) return std::nullopt;
    buffer.assign(size, '\0');
  }
  return std::nullopt;
}

unsigned char HexDigitValue(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  const auto digit = static_cast<unsigned char>(c - 48);  // modulo 256
  if (digit <= 9) return digit;
  return static_cast<unsigned char>(c - 55);  // modulo 256
}

void DecodeParameters(std::string_view source, ParameterList& list) {
  std::string item;
  const std::size_t count = source.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(source[i]);
    if (c == '%') {
      // The two bytes after "%" are the digits. An escape cut off by the end
      // of the source appends nothing: there are no digits to read.
      if (i + 2 < count) {
        const auto high = HexDigitValue(static_cast<unsigned char>(source[i + 1]));
        const auto low = HexDigitValue(static_cast<unsigned char>(source[i + 2]));
        item.push_back(static_cast<char>(static_cast<unsigned char>(16 * high + low)));
      }
      i += 2;
    } else if (c == '&') {
      list.push_back(std::move(item));
      item.clear();
    } else if (c == '+') {
      item.push_back(' ');
    } else {
      item.push_back(static_cast<char>(c));
    }
  }
  list.push_back(std::move(item));
}

namespace {

std::string_view MethodOf(const EXTENSION_CONTROL_BLOCK& block) {
  return block.lpszMethod == nullptr ? std::string_view() : std::string_view(block.lpszMethod);
}

}  // namespace

Request::Request(EXTENSION_CONTROL_BLOCK& block, qornisapi::Site& site)
    : block_(block), site_(site), method_(MethodOf(block)) {
  if (method_ == "POST") {
    // A count that does not fit a signed 32-bit number decodes nothing.
    if (static_cast<std::int32_t>(block.cbAvailable) < 0) return;
    const auto* data = reinterpret_cast<const char*>(block.lpbData);
    const std::size_t count = data == nullptr ? 0 : block.cbAvailable;
    DecodeParameters(std::string_view(data == nullptr ? "" : data, count), parameters_);
  } else if (method_ == "GET") {
    const char* query = block.lpszQueryString;
    DecodeParameters(query == nullptr ? std::string_view() : std::string_view(query), parameters_);
  }
}

namespace {

// Letter case as the server's Western European regional settings fold it:
// ASCII letters, and the Windows-1252 letters À–Þ / à–þ without × and ÷.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string_view ParameterValue(const ParameterList& list, std::string_view name) {
  for (const std::string& line : list) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (EqualIgnoringCase(std::string_view(line).substr(0, equals), name))
      return std::string_view(line).substr(equals + 1);
  }
  return {};
}

}  // namespace IsapiHlp
