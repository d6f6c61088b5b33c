// Limits and timeouts, each with a small value passed as an option, written
// as raw request bytes to a real socket; each expects one status or a close.
#include <gtest/gtest.h>

#include <thread>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

using std::chrono::milliseconds;

// Maps the echo extension to /echo and appends the options a test adds, such as the limit it tries
// out.
std::vector<std::string> EchoArguments(std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"--extension", "/echo=" + EchoExtensionPath()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

TEST(Limits, AnswersOversizedHeadersWith431) {
  HostProcess host(EchoArguments({"--max-header-bytes", "1024"}));
  // 6 + 2000 bytes: the request line alone is past the limit of 1024, with hardly any header.
  std::string long_target = "/echo?" + std::string(2000, 'a');
  std::string many_headers;
  // Here the request line is short and the sum counts: 10 lines of 16 bytes and 90 of 17 make
  // 1690, though no single line is long.
  for (int i = 0; i < 100; ++i) many_headers += "X-Feld-" + std::to_string(i) + ": Wert\r\n";
  for (const std::string& request :
       {"GET " + long_target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + many_headers + "\r\n"})
    EXPECT_EQ(StatusOf(Exchange(host.port(), request)), 431);
  // The same host must still answer a request of normal size, so the limit has neither stopped it
  // nor become too strict.
  EXPECT_EQ(StatusOf(Exchange(host.port(), "GET /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
            200);
}

TEST(Limits, AnswersOversizedBodiesWith413WithoutCallingTheExtension) {
  HostProcess host(EchoArguments({"--max-body-bytes", "1000"}));
  // Content-Length always announces size; send_body decides whether the bytes follow, so a refusal
  // based on the announcement alone can be told apart.
  auto post = [](std::size_t size, bool send_body) {
    return "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(size) + "\r\n\r\n" + (send_body ? std::string(size, 'b') : std::string());
  };
  // The limit itself is still allowed: 1000 bytes pass here and 1001 are refused below.
  EXPECT_EQ(StatusOf(Exchange(host.port(), post(1000, true))), 200);
  // Announced too large: refused at once, before a byte of the body.
  std::string refused = Exchange(host.port(), post(100000000, false));
  EXPECT_EQ(StatusOf(refused), 413);
  EXPECT_EQ(refused.find("body="), std::string::npos);
  EXPECT_EQ(StatusOf(Exchange(host.port(), post(1001, true))), 413);
  // No length is announced here, so the host learns the size only from the chunks: 7D0 is
  // hexadecimal for 2000, twice the limit.
  std::string chunked =
      "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "7D0\r\n" +
      std::string(2000, 'c') + "\r\n0\r\n\r\n";
  EXPECT_EQ(StatusOf(Exchange(host.port(), chunked)), 413);
}

TEST(Limits, AnswersASlowRequestWith408AndCloses) {
  HostProcess host(EchoArguments({"--request-timeout", "0.3"}));
  // The first request stops in the middle of a header, the second after 3 of its 10 announced body
  // bytes, so the timeout is tried in both phases.
  for (const std::string& partial :
       {std::string("GET /echo?echo HTTP/1.1\r\nHost:"),
        std::string(
            "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nabc")}) {
    RawClient client(host.port());
    client.Send(partial);
    // ReadUntilClosed also returns what it has when its own patience passes, so the status alone
    // does not prove a close; the WaitForClose after it does.
    EXPECT_EQ(StatusOf(client.ReadUntilClosed()), 408) << partial;
    EXPECT_TRUE(client.WaitForClose(milliseconds(100)));
  }
  // A connection that never sends a byte is closed without an answer.
  RawClient silent(host.port());
  // An empty string would also come from a host that kept the connection open for the full 10
  // seconds; what is checked here is that no answer was written.
  EXPECT_EQ(silent.ReadUntilClosed(), "");
}

TEST(Limits, ClosesAnIdleKeepAliveConnection) {
  ScratchFolder folder;
  HostProcess host({"--site", MakeTestSite(folder), "--keepalive-timeout", "0.3"});
  RawClient client(host.port());
  client.Send("GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // ReadResponse stops at the end of the body and leaves the connection open, so the close awaited
  // next can only come from the idle timeout.
  EXPECT_EQ(StatusOf(client.ReadResponse()), 200);
  // Far more than the 0.3 seconds set, so a slow machine does not fail the test; a connection that
  // closes earlier ends the wait at once.
  EXPECT_TRUE(client.WaitForClose(std::chrono::seconds(5)));
}

TEST(Limits, Answers503BeyondTheConnectionLimit) {
  ScratchFolder folder;
  HostProcess host({"--site", MakeTestSite(folder), "--max-connections", "2"});
  // Held by pointer so that the test can close this one connection midway with reset(), while
  // second stays open to the end.
  auto first = std::make_unique<RawClient>(host.port());
  RawClient second(host.port());
  // Both connections are counted once a request has been answered on them.
  for (RawClient* client : {first.get(), &second}) {
    client->Send("GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // ASSERT, not EXPECT: unless both connections are held open, the 503 expected next would prove
    // nothing.
    ASSERT_EQ(StatusOf(client->ReadResponse()), 200);
  }
  EXPECT_EQ(StatusOf(Exchange(host.port(),
                              "GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
            503);
  first.reset();  // one slot free again
  int status = 0;
  // The host notices the closed connection a little later, so a 503 may still come at first. Up to
  // 50 tries, 20 ms apart, give it at least a second; the first 200 ends the loop.
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    std::this_thread::sleep_for(milliseconds(20));
    status = StatusOf(Exchange(
        host.port(),
        "GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  }
  EXPECT_EQ(status, 200);
}

TEST(Limits, Answers503AtOnceWhenTheWorkerQueueIsFull) {
  // One worker and no waiting places: while a single call runs, any further one has nowhere to go.
  HostProcess host(EchoArguments({"--workers", "1", "--queue", "0"}));
  RawClient busy(host.port());
  busy.Send("GET /echo?sleep=1500 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::this_thread::sleep_for(milliseconds(300));  // the one worker has taken it
  RawClient refused(host.port());
  refused.Send("GET /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Answered while the sleeping call still runs: the refusal does not wait for a worker.
  std::string answer = refused.ReadUntilClosed(milliseconds(1000));
  EXPECT_EQ(StatusOf(answer), 503);
  // The refusal must not disturb the call that was running; it still delivers its whole answer.
  EXPECT_EQ(BodyOf(busy.ReadUntilClosed()), "slept");
}

TEST(Limits, FreesTheWorkerOfAClientThatStopsReading) {
  HostProcess host(EchoArguments({"--workers", "1", "--request-timeout", "0.5"}));
  // Declared after host, so the clients are destroyed first and their connections are closed
  // before the host is told to stop.
  RawClient stalled(host.port());
  // Two megabytes asked for and never read: the one worker must not stay stuck on it.
  stalled.Send("GET /echo?chunks HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Gives the worker time to take up the first call, so the second request really finds it
  // occupied.
  std::this_thread::sleep_for(milliseconds(200));
  RawClient next(host.port());
  next.Send("GET /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // The 5 seconds leave ample room above the timeout of 0.5; a worker still stuck on the unread
  // answer would leave this request without a 200.
  EXPECT_EQ(StatusOf(next.ReadUntilClosed(std::chrono::seconds(5))), 200);
}

TEST(Limits, AnswersMalformedRequestsWith400) {
  HostProcess host(EchoArguments());
  // The last entry needs its length of 28: it holds a zero byte, at which a string made from the
  // bare literal would end after "GET /echo?e".
  const std::string cases[] = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET /echo?echo\r\n\r\n",
      "GET /echo?echo HTTP/1.1 extra\r\n\r\n",
      "G\x01T /echo?echo HTTP/1.1\r\n\r\n",
      "GET /echo?echo HTTP/1.1\r\nHost x\r\n\r\n",
      "GET /echo?echo HTTP/1.1\r\nHo st: x\r\n\r\n",
      "POST /echo?echo HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
      "POST /echo?echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
      "POST /echo?echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      std::string("GET /echo?e\0cho HTTP/1.1\r\n\r\n", 28),
  };
  // Each request gets a fresh connection from Exchange, so no leftover bytes of one case can spoil
  // the next; the host is the same for all of them.
  for (const auto& request : cases)
    EXPECT_EQ(StatusOf(Exchange(host.port(), request)), 400) << request;
  // And the host is still serving.
  EXPECT_EQ(StatusOf(Exchange(host.port(), "GET /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
            200);
}

}  // namespace
}  // namespace http_test
