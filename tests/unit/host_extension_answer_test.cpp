// Where the host may add its keep-alive line to an extension's answer
// (host/extension_answer.h), called directly.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/extension_answer.h"

namespace {

using isapihost::KeepAliveInsertionPoint;

// The result is the offset right behind the status line's CR LF, where a new header line can be
// inserted. "HTTP/1.0 200 OK" has 15 characters, so it is 17; "HTTP/1.1 404 Not Found" has 22, so
// it is 24. An empty result means that no line may be added.
TEST(HostKeepAlive, GoesAfterTheStatusLineOfACompleteAnswerFramedByOneLength) {
  const struct {
    std::string answer;
    // Empty wherever the length leaves doubt about the end of the body. Two equal lengths, a sign
    // or a list are refused rather than interpreted, and so are a folded line and a malformed
    // header name. A Connection or Transfer-Encoding line of the extension's own also rules the
    // insertion out, as do status codes 100 and 600.
    std::optional<std::size_t> at;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello", 17},
      {"HTTP/1.0 200 OK\r\ncontent-length:  5 \r\n\r\nhello", 17},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 24},
      {"HTTP/1.0 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", 20},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nhello",
       std::nullopt},  // more body than announced
      {"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nhello",
       std::nullopt},  // an answer still being written
      {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nhello",
       std::nullopt},  // ends with the connection
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: +5\r\n\r\nhello", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5, 5\r\n\r\nhello", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\nhello",
       std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n folded\r\n\r\nhello", std::nullopt},
      {"HTTP/1.0 200 OK\r\nBad Name: x\r\nContent-Length: 5\r\n\r\nhello", std::nullopt},
      {"HTTP/1.0 200 OK\r\n: x\r\nContent-Length: 5\r\n\r\nhello", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", std::nullopt},  // the head is not complete
      {"HTTP/1.0 100 Continue\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"HTTP/1.0 600 Odd\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"HTTP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"<html>hello</html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(KeepAliveInsertionPoint(c.answer), c.at) << c.answer;
}

}  // namespace
