// The raw loopback client of the HTTP tests.
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <strings.h>

namespace http_test {

// Without a source address the bind step is skipped and the system chooses the address itself.
RawClient::RawClient(unsigned short port) : RawClient(port, nullptr) {}

// Does not throw when connecting fails: socket_ is then -1, connected() answers false, and the
// reading methods return nothing.
RawClient::RawClient(unsigned short port, const char* source) {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (source != nullptr) {
    // The port stays 0 from the initialisation, so the system picks a free one and several clients
    // can share a source address.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(socket_);
      socket_ = -1;
      return;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket_);
    // Keeps the destructor from closing the same number again, which by then might belong to
    // another descriptor.
    socket_ = -1;
  }
}

RawClient::~RawClient() noexcept {
  if (socket_ >= 0) ::close(socket_);
}

void RawClient::EndSending() {
  // Closes only the sending direction: the host reads an end of input, while its answer can still
  // be received.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_WR);
}

bool RawClient::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
    // connection the host has closed would raise SIGPIPE and end the test process.
    ssize_t n = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One wait and one read, appended to pending_. False means either that the time is up or that the
// connection has ended; closed_ tells the two apart.
bool RawClient::ReadMore(std::chrono::steady_clock::time_point deadline) {
  if (closed_ || socket_ < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Must be caught here, because poll takes a negative timeout as waiting without limit.
  if (left.count() <= 0) return false;
  pollfd ready{socket_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
  char chunk[65536];
  ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
  // 0 is an orderly close, a negative value an error such as a reset; both count as closed, since
  // nothing more will come.
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  pending_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::size_t RawClient::ReadSome(std::size_t bytes, std::chrono::milliseconds patience) {
  if (closed_ || socket_ < 0) return 0;
  pollfd ready{socket_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(patience.count())) <= 0) return 0;
  std::string chunk(bytes, '\0');
  ssize_t n = ::recv(socket_, chunk.data(), chunk.size(), 0);
  if (n <= 0) {
    closed_ = true;
    return 0;
  }
  // The bytes also go into pending_, so a later ReadResponse or ReadUntilClosed still returns
  // them; only their number is answered here.
  pending_.append(chunk.data(), static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

std::string RawClient::ReadUntilClosed(std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (ReadMore(deadline)) {
  }
  return std::move(pending_);
}

bool RawClient::WaitForClose(std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  // Bytes that arrive meanwhile are kept in pending_ and not lost; they must be read anyway, as
  // the close shows only behind them.
  while (ReadMore(deadline)) {
  }
  return closed_;
}

std::string RawClient::ReadResponse(std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  std::size_t head_end;
  // Looks in pending_ before reading, since an earlier call may already have received this
  // response. If the connection ends first, the incomplete head is returned as it is.
  while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos)
    if (!ReadMore(deadline)) return std::move(pending_);
  std::string head = pending_.substr(0, head_end + 4);
  std::string length = HeaderOf(head, "Content-Length");
  // With the empty line found at 40 and a Content-Length of 11, the response ends at 40 + 4 + 11 =
  // 55.
  std::size_t total = head_end + 4 + (length.empty() ? 0 : std::stoul(length));
  // A 304 may name the length of the page it stands for but has no body; waiting for one would use
  // up the whole patience.
  if (head.rfind("HTTP/1.1 304", 0) == 0) total = head_end + 4;
  while (pending_.size() < total)
    if (!ReadMore(deadline)) break;
  std::string response = pending_.substr(0, total);
  // Removes just this response; the beginning of the next one on the same connection stays for the
  // next call.
  pending_.erase(0, total);
  return response;
}

std::string Exchange(unsigned short port, const std::string& request) {
  RawClient client(port);
  client.Send(request);
  return client.ReadUntilClosed();
}

int StatusOf(const std::string& response) {
  if (response.size() < 12 || response.compare(0, 5, "HTTP/") != 0) return 0;
  // "HTTP/1.1 " has 9 characters, so the code is at 9 to 11, which is why at least 12 are
  // required; atoi stops at the blank after it.
  return std::atoi(response.c_str() + 9);
}

std::string BodyOf(const std::string& response) {
  auto end = response.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

std::string HeaderOf(const std::string& response, const std::string& name) {
  std::string head = response.substr(0, response.find("\r\n\r\n"));
  std::size_t at = 0;
  // Starts at the first line break, so the status line is never taken for a header.
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    // The size check comes first so that the character after the name exists. The colon there
    // rules out longer names: looking for "Content" does not find "Content-Length".
    if (head.size() > at + name.size() &&
        strncasecmp(head.c_str() + at, name.c_str(), name.size()) == 0 &&
        head[at + name.size()] == ':') {
      auto start = head.find_first_not_of(' ', at + name.size() + 1);
      auto end = head.find("\r\n", at);
      // The last header has no line break behind it, because head was cut before the empty line;
      // its value runs to the end.
      return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
  }
  return {};
}

}  // namespace http_test
