// Reading one request from the socket for the Windows test host.
#include "http_request.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace test_host {
namespace {

constexpr int kReceiveChunkBytes = 16 * 1024;

std::string Lower(std::string text) {
  // tolower needs a value in the range of unsigned char; passing a negative char would be
  // undefined behaviour.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Appends what arrives next; false when the client closed or failed.
bool ReceiveMore(SOCKET socket, std::string& into) {
  char chunk[kReceiveChunkBytes];
  int got = recv(socket, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  into.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool ParseHead(const std::string& head, HttpRequest& request) {
  auto line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  auto first = line.find(' ');
  // When there is no first space, npos is passed on as it is: npos + 1 would wrap to 0 and search
  // from the start.
  auto second = line.find(' ', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  request.method = line.substr(0, first);
  std::string target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
  auto question = target.find('?');
  request.path = target.substr(0, question);
  request.query = question == std::string::npos ? "" : target.substr(question + 1);
  std::size_t at = line_end + 2;
  while (at < head.size()) {
    auto end = head.find("\r\n", at);
    // The head comes without its closing blank line, so the last field has no line break and runs
    // to the end.
    if (end == std::string::npos) end = head.size();
    std::string field = head.substr(at, end - at);
    at = end + 2;
    // Splits at the first colon, so "Host: localhost:8080" keeps its port in the value. An empty
    // field name is refused.
    auto colon = field.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    request.headers.emplace_back(field.substr(0, colon), Trimmed(field.substr(colon + 1)));
  }
  if (auto length = request.Header("Content-Length")) {
    // Nine digits at most, so stoul cannot overflow the 32-bit unsigned long of Windows: 999999999
    // is the largest value it sees. The limit on the body is checked after that.
    if (length->empty() || length->find_first_not_of("0123456789") != std::string::npos ||
        length->size() > 9)
      return false;
    request.content_length = std::stoul(*length);
    if (request.content_length > kMaxBodyBytes) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> HttpRequest::Header(const std::string& name) const {
  std::string wanted = Lower(name);
  for (const auto& [field, value] : headers)
    if (Lower(field) == wanted) return value;
  return std::nullopt;
}

std::optional<HttpRequest> ReadRequest(SOCKET socket) {
  std::string bytes;
  std::size_t head_end;
  // The search runs over all bytes so far, so an end marker split between two receives is still
  // found.
  while ((head_end = bytes.find("\r\n\r\n")) == std::string::npos) {
    if (bytes.size() > kMaxHeadBytes || !ReceiveMore(socket, bytes)) return std::nullopt;
  }
  HttpRequest request;
  if (!ParseHead(bytes.substr(0, head_end), request)) return std::nullopt;
  request.body_start = bytes.substr(head_end + 4);
  std::size_t wanted = std::min(request.content_length, kReadAheadBytes);
  while (request.body_start.size() < wanted) {
    if (!ReceiveMore(socket, request.body_start)) return std::nullopt;
  }
  // Bytes past the declared body are dropped. ExtensionCall relies on this when it subtracts what
  // was received from content_length.
  if (request.body_start.size() > request.content_length)
    request.body_start.resize(request.content_length);
  return request;
}

bool SendAll(SOCKET socket, const char* bytes, std::size_t size) {
  while (size > 0) {
    // send takes an int length and may accept fewer bytes than offered, so the loop moves on by
    // what was really sent.
    int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    int sent = send(socket, bytes, piece, 0);
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace test_host
