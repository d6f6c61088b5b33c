// Framing and conformance over raw bytes: where a request ends (Transfer-Encoding,
// HEAD answers without a body), which requests must be refused (Host), and
// which must be served although they look unusual (absolute-form targets,
// HTTP/1.2). A wrong answer here lets one request hide inside another.
#include <gtest/gtest.h>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

// Arguments for a host with both a static site and the echo extension, since the two sides frame
// their answers differently. Callers declare the folder before the host, so the host is destroyed
// before the folder it serves from.
std::vector<std::string> SiteAndEcho(const ScratchFolder& folder,
                                     std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"--site", MakeTestSite(folder), "--extension",
                                     "/echo=" + EchoExtensionPath()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// How many status lines came back: two answers to one request are a smuggled second request.
int CountAnswers(const std::string& received) {
  // Counts "HTTP/1." wherever it stands, in bodies too, so it suits only answers whose bodies do
  // not contain that text.
  int answers = 0;
  for (std::size_t at = received.find("HTTP/1."); at != std::string::npos;
       at = received.find("HTTP/1.", at + 1))
    ++answers;
  return answers;
}

// A complete request placed where a body might be expected. If the host takes it for one, a second
// status line and the GIF's bytes come back. It is 67 bytes long, the very number the
// Content-Length row below declares.
const std::string smuggled =
    "GET /qornarchiv/buttons/speichern.gif HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST(Framing, AnswersHeadErrorsWithoutABodySoTheNextAnswerStartsAtItsStatusLine) {
  ScratchFolder folder;
  HostProcess host(SiteAndEcho(folder));
  for (std::string failing : {"/nope", "/qornarchiv/"}) {
    RawClient client(host.port());
    // Both requests go out in one send on one connection. The second asks for the close, which
    // ends the read below.
    client.Send(
        "HEAD " + failing +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        "HEAD /qornarchiv/login.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::string received = client.ReadUntilClosed();
    auto first_end = received.find("\r\n\r\n");
    ASSERT_NE(first_end, std::string::npos) << received;
    EXPECT_EQ(StatusOf(received), 404) << failing;
    // HEAD announces the length of the error page but must not send it. Were the 78 bytes sent,
    // they would stand before the second status line and the check of the second answer would
    // fail.
    EXPECT_EQ(HeaderOf(received, "Content-Length"), "78");
    std::string second = received.substr(first_end + 4);
    EXPECT_EQ(StatusOf(second), 200) << received;
    EXPECT_EQ(second.substr(second.find("\r\n\r\n") + 4), "") << received;
  }
  // An error from the extension side (a Host it is not served under) has no body either.
  std::string misdirected =
      Exchange(host.port(), "HEAD /echo?echo HTTP/1.1\r\nHost: evil.example\r\n\r\n");
  // Here the refusal is made before the extension is called, a different path from the missing
  // files above.
  EXPECT_EQ(StatusOf(misdirected), 421);
  EXPECT_EQ(BodyOf(misdirected), "");
}

TEST(Framing, RefusesTransferEncodingsThatDoNotEndInChunkedAndCloses) {
  ScratchFolder folder;
  HostProcess host(SiteAndEcho(folder));
  // 400 is for codings that leave the end of the body unknown. chunked must be the last coding,
  // occur once even across two header lines, and match as a whole word, so xchunked fails. A
  // Content-Length beside gzip must not be used as a fallback. With "gzip, chunked" the end is
  // clear but gzip is not supported, hence 501.
  struct Case {
    std::string request_line, headers;
    int status;
  } cases[] = {
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: gzip\r\n", 400},
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: identity\r\n", 400},
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: xchunked\r\n", 400},
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: chunked, gzip\r\n", 400},
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: chunked, chunked\r\n", 400},
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
       400},
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: gzip\r\nContent-Length: 67\r\n", 400},
      {"POST /echo?echo", "Transfer-Encoding: gzip\r\n", 400},
      {"GET /qornarchiv/notes.txt", "Transfer-Encoding: gzip, chunked\r\n", 501},
  };
  for (const auto& c : cases) {
    RawClient client(host.port());
    // The second request follows the blank line directly, where a host that ignored the
    // Transfer-Encoding would start reading the next request.
    client.Send(c.request_line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n" +
                smuggled);
    std::string received = client.ReadUntilClosed();
    EXPECT_EQ(StatusOf(received), c.status) << c.headers;
    EXPECT_EQ(CountAnswers(received), 1) << c.headers << received;
    EXPECT_EQ(received.find("GIF89a"), std::string::npos) << c.headers;
    // A missing Connection header passes as well as "close"; that the connection really ends is
    // seen from the read above.
    EXPECT_NE(HeaderOf(received, "Connection"), "keep-alive");
  }
}

TEST(Framing, ClosesAnHttp10ConnectionAfterAChunkedRequest) {
  ScratchFolder folder;
  HostProcess host(SiteAndEcho(folder));
  RawClient client(host.port());
  // The chunked body is empty, just the closing "0" chunk, and is followed by another request.
  // HTTP/1.0 does not define chunked, so an older proxy in between may see the request end
  // elsewhere. The host therefore answers it but closes in spite of keep-alive, leaving the rest
  // unanswered.
  client.Send(
      "GET /qornarchiv/notes.txt HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
      "0\r\n\r\n" +
      smuggled);
  std::string received = client.ReadUntilClosed();
  EXPECT_EQ(StatusOf(received), 200);
  EXPECT_EQ(CountAnswers(received), 1) << received;
  // A chunked body still reaches the extension whole on HTTP/1.1.
  std::string echoed =
      Exchange(host.port(),
               "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  // The chunks of 3 and 2 bytes arrive joined as "abcde", without their size lines.
  EXPECT_NE(BodyOf(echoed).find("\nbody=abcde"), std::string::npos) << echoed;
}

TEST(Conformance, RefusesHttp11RequestsWithoutOneValidHost) {
  ScratchFolder folder;
  HostProcess host(SiteAndEcho(folder));
  const std::string target = "GET /qornarchiv/notes.txt ";
  // Two Host lines are refused even when they agree. The other refusals are a space, a slash, an
  // unclosed bracket and a port that is not all digits. The HTTP/1.1 rows that are served ask for
  // the close themselves, as a static file would otherwise leave the connection open.
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {target + "HTTP/1.1\r\n\r\n", 400},
      {target + "HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\n\r\n", 400},
      {target + "HTTP/1.1\r\nHost: exa mple\r\n\r\n", 400},
      {target + "HTTP/1.1\r\nHost: a/b\r\n\r\n", 400},
      {target + "HTTP/1.1\r\nHost: [::1\r\n\r\n", 400},
      {target + "HTTP/1.1\r\nHost: 127.0.0.1:80x\r\n\r\n", 400},
      {target + "HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: close\r\n\r\n", 200},
      {target + "HTTP/1.1\r\nHost: [::1]:8080\r\nConnection: close\r\n\r\n", 200},
      {target + "HTTP/1.0\r\n\r\n", 200},  // HTTP/1.0 may leave it out
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusOf(Exchange(host.port(), c.request)), c.status) << c.request;
}

TEST(Conformance, ServesAbsoluteFormTargetsAndLaterMinorVersions) {
  ScratchFolder folder;
  HostProcess host(SiteAndEcho(folder));
  std::string authority = "127.0.0.1:" + std::to_string(host.port());
  std::string file = Exchange(
      host.port(),
      "GET http://" + authority +
          "/qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusOf(file), 200);
  EXPECT_EQ(BodyOf(file), "plain text\n");
  // The scheme is written in capitals because it is compared without regard to case. The extension
  // must see the plain query, with nothing of the scheme or authority left in it.
  std::string posted = Exchange(host.port(), "POST HTTP://" + authority +
                                                 "/echo?echo HTTP/1.1\r\nHost: " + authority +
                                                 "\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_EQ(StatusOf(posted), 200);
  EXPECT_NE(BodyOf(posted).find("method=POST\nquery=echo\n"), std::string::npos) << posted;
  EXPECT_NE(BodyOf(posted).find("\nbody=abc"), std::string::npos) << posted;

  std::string later = Exchange(
      host.port(),
      "GET /qornarchiv/notes.txt HTTP/1.2\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  // A later minor version is served, but the answer names 1.1, the version the host speaks.
  EXPECT_EQ(later.substr(0, 15), "HTTP/1.1 200 OK") << later;
  EXPECT_EQ(BodyOf(later), "plain text\n");
  EXPECT_EQ(StatusOf(Exchange(host.port(),
                              "GET /qornarchiv/notes.txt HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n")),
            505);
  // This request has no Host either, which would be a 400 on HTTP/1.1; the 505 shows that the
  // version is judged first.
  EXPECT_EQ(StatusOf(Exchange(host.port(), "GET /qornarchiv/notes.txt HTTP/9.9\r\n\r\n")), 505);
}

TEST(Conformance, RefusesBeforeInvitingTheBody) {
  ScratchFolder folder;
  HostProcess host(SiteAndEcho(folder));
  // One refusal from each stage: a static file takes no POST, the Origin is foreign, the Host is
  // not served. None of them needs the body to be decided.
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"POST /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n", 405},
      {"POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n", 403},
      {"POST /echo?echo HTTP/1.1\r\nHost: evil.example\r\n", 421},
  };
  for (const auto& c : cases) {
    RawClient client(host.port());
    // The body is never sent: the answer must come without waiting for it.
    client.Send(c.request + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    // The limit of five seconds keeps a host that waits for the missing body from holding up the
    // test.
    std::string received = client.ReadUntilClosed(std::chrono::seconds(5));
    EXPECT_EQ(StatusOf(received), c.status) << c.request;
    EXPECT_EQ(received.find("100 Continue"), std::string::npos) << received;
  }
  RawClient welcome(host.port());
  welcome.Send(
      "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  // The invitation must arrive alone and before any body byte is sent; sending "abcde" earlier
  // would hide a host that never invites.
  EXPECT_EQ(welcome.ReadResponse(), "HTTP/1.1 100 Continue\r\n\r\n");
  welcome.Send("abcde");
  EXPECT_NE(BodyOf(welcome.ReadUntilClosed()).find("\nbody=abcde"), std::string::npos);
}

TEST(Conformance, AnswersHeadToTheExtensionWithTheHeadOfGet) {
  ScratchFolder folder;
  HostProcess host(SiteAndEcho(folder));
  std::string get = Exchange(host.port(), "GET /echo?page=100 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string head =
      Exchange(host.port(), "HEAD /echo?page=100 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // HEAD is compared with a literal and GET with HEAD plus the 100 body bytes. The two heads must
  // thus be identical, Content-Length: 100 included, and a mistake common to both would still be
  // noticed.
  EXPECT_EQ(head, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\n");
  EXPECT_EQ(get, head + std::string(100, 'p'));
}

}  // namespace
}  // namespace http_test
