// The host's own answers (host/answers.h), called directly: the one head
// writer's Connection line, the error page's look, and the extension's answer
// as it goes out. Dates are cut out; the bytes around them are compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "host/answers.h"
#include "host/health_page.h"

namespace {

using namespace isapihost;
namespace http = boost::beast::http;

// BYTES with the Date header's value replaced by "D".
std::string WithoutDate(const std::string& bytes) {
  // The pattern takes in the line ends on both sides, so it matches a whole header line and not
  // the word Date elsewhere. Both line ends are put back, which keeps the framing bytes part of
  // the comparison.
  return std::regex_replace(bytes, std::regex("\r\nDate: [^\r]*\r\n"), "\r\nDate: D\r\n");
}

// HTTP/1.1 keeps a connection open by default and HTTP/1.0 closes it, so with
// ConnectionLine::implied a line appears only where the wish differs from that default. With
// always_close the close line is written whatever the version and even if keep_alive is true.
TEST(HostAnswerHead, SaysKeepAliveOrCloseOnlyWhereTheVersionWouldNotImplyIt) {
  const struct {
    unsigned version;
    bool keep_alive;
    ConnectionLine line;
    std::string head;
  } cases[] = {
      {11, true, ConnectionLine::implied, "HTTP/1.1 200 OK\r\nServer: isapihost\r\nDate: D\r\n"},
      {11, false, ConnectionLine::implied,
       "HTTP/1.1 200 OK\r\nServer: isapihost\r\nDate: D\r\nConnection: close\r\n"},
      {10, true, ConnectionLine::implied,
       "HTTP/1.0 200 OK\r\nServer: isapihost\r\nDate: D\r\nConnection: keep-alive\r\n"},
      {10, false, ConnectionLine::implied, "HTTP/1.0 200 OK\r\nServer: isapihost\r\nDate: D\r\n"},
      {10, false, ConnectionLine::always_close,
       "HTTP/1.0 200 OK\r\nServer: isapihost\r\nDate: D\r\nConnection: close\r\n"},
      {11, true, ConnectionLine::always_close,
       "HTTP/1.1 200 OK\r\nServer: isapihost\r\nDate: D\r\nConnection: close\r\n"},
  };
  // The expected heads stop after their last header line, without the blank line that ends a head.
  // That leaves room for the caller to add its own headers.
  for (const auto& c : cases)
    EXPECT_EQ(
        WithoutDate(AnswerHead(200, {.version = c.version, .keep_alive = c.keep_alive}, c.line)),
        c.head)
        << c.version << " " << c.keep_alive;
}

TEST(HostErrorAnswer, WearsTheSitesLookOrAPlainOneAndHasNoBodyForHead) {
  const std::string site = ::testing::TempDir() + "host_answers_site";
  std::filesystem::create_directories(site);
  // The unnamed stream is closed at the end of this statement, so the page is on disk before
  // FromSite reads it. The mark stands there twice to show that both places are filled in.
  std::ofstream(site + "/.fehlerseite.html") << "<p>{status}</p>{status}\n";
  const ErrorPage own = ErrorPage::FromSite(site);
  // A directory without the page file is no error: the built-in page is used, as it is for an
  // empty site name.
  const ErrorPage plain = ErrorPage::FromSite(site + "/none");
  EXPECT_EQ(own.Body(http::status::not_found), "<p>404 Not Found</p>404 Not Found\n");
  EXPECT_EQ(plain.Body(http::status::not_found),
            "<HTML><BODY><H1>404 Not Found</H1></BODY></HTML>\n");
  EXPECT_EQ(ErrorPage::FromSite("").Body(http::status::bad_request),
            "<HTML><BODY><H1>400 Bad Request</H1></BODY></HTML>\n");

  // Leaving keep_alive out means the connection closes. The length 52 is 29 bytes for the
  // paragraph, 22 for the repeated status and one line feed. The Allow line comes with the 405;
  // the 404 below has none.
  const Answer get = ErrorAnswer(http::status::method_not_allowed, {.version = 11}, own);
  EXPECT_EQ(
      WithoutDate(get.bytes),
      "HTTP/1.1 405 Method Not Allowed\r\nServer: isapihost\r\nDate: D\r\nConnection: close\r\n"
      "Allow: GET, HEAD\r\nContent-Type: text/html; charset=windows-1252\r\nContent-Length: 52\r\n\r\n"
      "<p>405 Method Not Allowed</p>405 Method Not Allowed\n");
  EXPECT_EQ(get.status, 405u);
  // A HEAD answer announces the length a GET would have, here 3 + 13 + 4 + 13 + 1 = 34, but sends
  // no body.
  const Answer head = ErrorAnswer(http::status::not_found,
                                  {.version = 11, .keep_alive = true, .head_request = true}, own);
  EXPECT_EQ(WithoutDate(head.bytes),
            "HTTP/1.1 404 Not Found\r\nServer: isapihost\r\nDate: D\r\n"
            "Content-Type: text/html; charset=windows-1252\r\nContent-Length: 34\r\n\r\n");
  // With no body behind it, the head is the whole answer.
  EXPECT_EQ(head.head_bytes, head.bytes.size());
  EXPECT_TRUE(head.keep_alive);
  std::filesystem::remove_all(site);
}

TEST(HostRedirectAndHealthAnswers, CarryTheirFixedHeaders) {
  // The zero length frames the empty body, so even an HTTP/1.0 connection can stay open after the
  // redirect.
  const Answer redirect =
      RedirectAnswer("/qornarchiv/login.html", {.version = 10, .keep_alive = true});
  EXPECT_EQ(WithoutDate(redirect.bytes),
            "HTTP/1.0 302 Found\r\nServer: isapihost\r\nDate: D\r\nConnection: keep-alive\r\n"
            "Location: /qornarchiv/login.html\r\nContent-Length: 0\r\n\r\n");
  // The health answer closes the connection although the request asks to keep it, and says so in a
  // Connection line that HTTP/1.0 would not need.
  const Answer health =
      HealthAnswer(Health{503, "stopping\n"}, {.version = 10, .keep_alive = true});
  EXPECT_EQ(
      WithoutDate(health.bytes),
      "HTTP/1.0 503 Service Unavailable\r\nServer: isapihost\r\nDate: D\r\nConnection: close\r\n"
      "Cache-Control: no-store\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n\r\n"
      "stopping\n");
  EXPECT_FALSE(health.keep_alive);
}

// ExtensionAnswer rewrites an answer only when the connection stays open: it adds the keep-alive
// line after the status line and raises HTTP/1.0 to 1.1 for a 1.1 client. When the connection
// closes, the head goes out as the extension wrote it. The head_request cut applies in both cases.
TEST(HostExtensionAnswer, KeepsTheConnectionOnlyForAFramedAnswerAndCutsItToItsHeadForHead) {
  const std::string framed = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  // The offset of the body is also the length of the head with its blank line: 17 + 19 + 2 = 38.
  const std::size_t head_bytes = framed.find("hello");
  const struct {
    std::string answer;
    AnswerTo to;
    std::string sent;
    bool keep_alive;
  } cases[] = {
      {framed,
       {.keep_alive = true},
       "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello",
       true},
      {framed,
       {.version = 10, .keep_alive = true},
       "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello",
       true},
      {framed, {.keep_alive = false}, framed, false},
      {framed, {.version = 10, .keep_alive = false}, framed, false},
      {framed,
       {.keep_alive = true, .head_request = true},
       "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n",
       true},
      {framed,
       {.version = 10, .keep_alive = true, .head_request = true},
       "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n",
       true},
      {framed, {.keep_alive = false, .head_request = true}, framed.substr(0, head_bytes), false},
      // A status line of another version is the extension's own and stays as written.
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       {.keep_alive = true},
       "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello",
       true},
  };
  for (const auto& c : cases) {
    const Answer answer = ExtensionAnswer(c.answer, head_bytes, 200, c.to);
    EXPECT_EQ(answer.bytes, c.sent);
    EXPECT_EQ(answer.keep_alive, c.keep_alive);
    // The returned head_bytes must count the inserted line as well, so 38 becomes 62 when the 24
    // bytes of the keep-alive line are added. A value past the end would make substr throw; one
    // equal to the size gives the empty body of a HEAD answer.
    EXPECT_EQ(answer.bytes.substr(answer.head_bytes), c.to.head_request ? "" : "hello");
  }
  // Without its own length the answer ends with the connection.
  const std::string unframed = "HTTP/1.0 200 OK\r\n\r\nhello";
  EXPECT_EQ(ExtensionAnswer(unframed, unframed.find("hello"), 200, {.keep_alive = true}).bytes,
            unframed);
}

}  // namespace
