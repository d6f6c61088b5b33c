// The Windows test host: one HTTP request read from a connected socket, as
// far as the extension's request block needs it: the request line, the
// headers, and the first part of the body (the platform's server reads ahead
// this much before it calls the extension; the rest waits in the socket for
// ReadClient).
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_host {

// A request head longer than this is refused: the test requests are small.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// A body longer than this is refused, as the Linux host's limit would.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
// Bytes of the body delivered with the request block (lpbData); the
// platform's server reads ahead 48 KiB by default.
inline constexpr std::size_t kReadAheadBytes = 48 * 1024;

struct HttpRequest {
  std::string method;
  std::string path;                                          // the target up to '?'
  std::string query;                                         // after '?', raw
  std::string version;                                       // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::size_t content_length = 0;
  std::string body_start;  // the body bytes read so far (at least the read-ahead, or all of it)

  // The value of header NAME (any letter case); nullopt when absent.
  std::optional<std::string> Header(const std::string& name) const;
};

// Reads one request; nullopt when the client sent no well-formed request
// within the limits (the connection is then closed without an answer).
std::optional<HttpRequest> ReadRequest(SOCKET socket);

// Sends all of BYTES; false when the connection failed.
bool SendAll(SOCKET socket, const char* bytes, std::size_t size);

}  // namespace test_host
