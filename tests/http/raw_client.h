// Test support: a plain loopback TCP client that writes raw request bytes and
// reads back whatever the host answers, so limit and parsing tests see the
// exact bytes on the wire.
#pragma once

#include <chrono>
#include <string>

namespace http_test {

class RawClient {
 public:
  explicit RawClient(unsigned short port);  // connects to 127.0.0.1:PORT
  // Connects from the loopback address SOURCE ("127.0.0.2"), as another client would.
  RawClient(unsigned short port, const char* source);
  ~RawClient() noexcept;
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Send(const std::string& bytes);  // false when the host closed on us
  void EndSending();                    // no more bytes follow (half-close)
  // Reads until the host closes the connection or PATIENCE passes.
  std::string ReadUntilClosed(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Reads one response with a Content-Length (or none: headers only).
  std::string ReadResponse(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // True when the host closed the connection within PATIENCE.
  bool WaitForClose(std::chrono::milliseconds patience);
  bool connected() const { return socket_ >= 0; }
  // Reads at most BYTES of what has arrived (waiting up to PATIENCE for some); returns how many.
  std::size_t ReadSome(std::size_t bytes, std::chrono::milliseconds patience);
  // Everything read so far and not yet returned by another Read call.
  std::string TakePending() { return std::move(pending_); }

 private:
  bool ReadMore(std::chrono::steady_clock::time_point deadline);
  int socket_ = -1;
  std::string pending_;
  bool closed_ = false;
};

// One whole exchange on a fresh connection: send, read until closed.
std::string Exchange(unsigned short port, const std::string& request);

// "HTTP/1.1 404 Not Found..." gives 404; 0 when there is no status line.
int StatusOf(const std::string& response);
// The body after the first empty line.
std::string BodyOf(const std::string& response);
// The value of a header in the response head; empty when absent.
std::string HeaderOf(const std::string& response, const std::string& name);

}  // namespace http_test
