// Clients that take their time or too much: one that never reads its answer,
// bodies left half-sent, a download that moves slowly, a reused connection,
// one address opening many connections, and the shutdown with such clients
// still on the line. Each fixture is the smallest that showed the fault.
#include <gtest/gtest.h>

#include <thread>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::vector<std::string> EchoArguments(std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"--extension", "/echo=" + EchoExtensionPath()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::string Get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// How many lines of the access log are for GET TARGET.
int LinesFor(const std::string& log, const std::string& target) {
  std::string request = "\"GET " + target + " ";
  int lines = 0;
  for (auto at = log.find(request); at != std::string::npos; at = log.find(request, at + 1))
    ++lines;
  return lines;
}

// The body size the access log gives for the last line of TARGET, -1 when it has none.
long LoggedBytes(const std::string& log, const std::string& target) {
  auto at = log.rfind("\"GET " + target + " ");
  if (at == std::string::npos) return -1;
  auto status = log.find("\" ", at + 1);
  auto bytes = log.find(' ', status + 2);
  return std::atol(log.c_str() + bytes + 1);
}

// Eight megabytes asked for by clients that never read them; the one worker
// must be free for the next request as soon as each page is made.
TEST(SlowClients, NeverHoldAWorkerWhileTheirAnswerWaits) {
  HostProcess host(EchoArguments({"--workers", "1"}));
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 4; ++i) {
    stalled.push_back(std::make_unique<RawClient>(host.port()));
    stalled.back()->Send(Get("/echo?page=8000000"));
  }
  std::this_thread::sleep_for(milliseconds(300));
  RawClient next(host.port());
  next.Send(Get("/echo?echo"));
  EXPECT_EQ(StatusOf(next.ReadUntilClosed(seconds(5))), 200);
}

TEST(SlowClients, ShutdownEndsWithStatusZeroWhateverIsStillOnTheLine) {
  HostProcess host(EchoArguments({"--shutdown-timeout", "0.5"}));
  RawClient stalled(host.port());
  stalled.Send(Get("/echo?page=8000000"));
  RawClient waiting(host.port());  // a call that outlasts the deadline, like a database that hangs
  waiting.Send(Get("/echo?sleep=2500"));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(host.Stop(seconds(10)), 0);
}

TEST(SlowClients, HalfSentBodiesShareOneBudgetAndGiveItBack) {
  HostProcess host(
      EchoArguments({"--max-body-bytes", "800000", "--max-body-bytes-in-flight", "1000000"}));
  auto post_head = [](std::size_t size) {
    return "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(size) + "\r\n\r\n";
  };
  auto holder = std::make_unique<RawClient>(host.port());
  holder->Send(post_head(600000) + std::string(100, 'b'));
  std::this_thread::sleep_for(milliseconds(200));
  RawClient refused(host.port());
  refused.Send(post_head(600000) + std::string(100, 'b'));
  EXPECT_EQ(StatusOf(refused.ReadUntilClosed(seconds(3))), 503);
  holder.reset();  // its share goes back when its connection does
  std::this_thread::sleep_for(milliseconds(200));
  std::string served = Exchange(host.port(), post_head(600000) + std::string(600000, 'c'));
  EXPECT_EQ(StatusOf(served), 200);
}

TEST(SlowClients, EveryRequestOnAReusedConnectionStartsItsOwnDeadlines) {
  ScratchFolder folder;
  HostProcess host(EchoArguments(
      {"--site", MakeTestSite(folder), "--request-timeout", "2", "--keepalive-timeout", "10"}));
  RawClient client(host.port());
  client.Send(Get("/qornarchiv/notes.txt"));
  ASSERT_EQ(StatusOf(client.ReadResponse()), 200);
  std::this_thread::sleep_for(milliseconds(1200));
  client.Send("POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nab");
  // Past the end of the previous answer's deadline, within this request's own.
  std::this_thread::sleep_for(milliseconds(1200));
  client.Send("cde");
  std::string answer = client.ReadUntilClosed(seconds(5));
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(BodyOf(answer).find("\nbody=abcde"), std::string::npos) << answer;
}

// A download that keeps moving outlasts the request timeout and is never cut,
// however long one write waits for room in the socket; one that stops is cut
// after the send timeout, and the log says how much went out.
TEST(SlowClients, DownloadsAreCutForLackOfProgressAndLoggedAsSent) {
  ScratchFolder folder;
  std::string site = MakeTestSite(folder);
  constexpr std::size_t size = 8 * 1024 * 1024;
  folder.Write("site/qornarchiv/big.bin", std::string(size, 'x'));
  HostProcess host({"--site", site, "--request-timeout", "1", "--send-timeout", "0.5"});

  // 32 KiB every 20 ms: the socket's buffers are full at once, and the kernel
  // then makes room for the next write only after a megabyte or more has
  // drained, longer than the send timeout, while this client never stops.
  RawClient slow(host.port());
  slow.Send("GET /qornarchiv/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  while (slow.ReadSome(32 * 1024, seconds(10)) > 0) std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(BodyOf(slow.TakePending()).size(), size);

  RawClient stopped(host.port());
  stopped.Send("GET /qornarchiv/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  // It never reads. Its line is written when the send timeout cuts it off,
  // long before the shutdown would.
  auto lines = [&host] { return LinesFor(host.AccessLog(), "/qornarchiv/big.bin"); };
  auto give_up = std::chrono::steady_clock::now() + seconds(20);
  while (lines() < 2 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(milliseconds(100));
  std::string log = host.AccessLog();
  ASSERT_EQ(lines(), 2) << log;
  EXPECT_EQ(LoggedBytes(log.substr(0, log.find('\n')), "/qornarchiv/big.bin"),
            static_cast<long>(size))
      << log;
  long logged = LoggedBytes(log, "/qornarchiv/big.bin");
  EXPECT_GE(logged, 0) << log;
  EXPECT_LT(logged, static_cast<long>(size)) << log;
  EXPECT_EQ(host.Stop(), 0);
}

TEST(SlowClients, OneAddressCannotTakeEverySlot) {
  ScratchFolder folder;
  HostProcess host({"--site", MakeTestSite(folder), "--max-connections-per-client", "2"});
  RawClient first(host.port()), second(host.port());
  for (RawClient* client : {&first, &second}) {
    client->Send(Get("/qornarchiv/notes.txt"));
    ASSERT_EQ(StatusOf(client->ReadResponse()), 200);
  }
  EXPECT_EQ(StatusOf(Exchange(host.port(), Get("/qornarchiv/notes.txt"))), 503);
  RawClient other(host.port(), "127.0.0.2");
  ASSERT_TRUE(other.connected());
  other.Send(Get("/qornarchiv/notes.txt"));
  EXPECT_EQ(StatusOf(other.ReadResponse()), 200);
}

// A connection that stays silent and then trickles its first request gets the
// request timeout once, from its start, not once for silence and once more.
TEST(SlowClients, TheFirstRequestsTimeoutCountsFromTheConnectionsStart) {
  ScratchFolder folder;
  HostProcess host({"--site", MakeTestSite(folder), "--request-timeout", "2"});
  RawClient client(host.port());
  std::this_thread::sleep_for(milliseconds(1500));
  client.Send("GET /qornarchiv/notes.txt HTTP/1.1\r\n");
  std::string answer = client.ReadUntilClosed(milliseconds(1500));
  EXPECT_EQ(StatusOf(answer), 408) << answer;
}

}  // namespace
}  // namespace http_test
