// SIGTERM: requests in flight finish, idle connections close at once, the
// extension's TerminateExtension runs, and the host exits 0.
#include <gtest/gtest.h>

#include <thread>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

TEST(Shutdown, LetsRequestsInFlightFinishThenExitsZero) {
  ScratchFolder folder;
  std::string marker = folder.path() + "/terminated";
  // Keep-alive far longer than the shutdown wait: an idle connection that
  // were waited for would make the host miss its own deadline.
  HostProcess host({"--site", MakeTestSite(folder), "--extension", "/echo=" + EchoExtensionPath(),
                    "--keepalive-timeout", "120", "--shutdown-timeout", "60"},
                   {{"ECHO_EXTENSION_TERMINATED_FILE", marker}});
  RawClient idle(host.port());
  idle.Send("GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(StatusOf(idle.ReadResponse()), 200);

  constexpr int in_flight = 5;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < in_flight; ++i) {
    clients.push_back(std::make_unique<RawClient>(host.port()));
    clients.back()->Send("GET /echo?sleep=700 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::thread stopper([&] { EXPECT_EQ(host.Stop(std::chrono::seconds(10)), 0); });
  for (auto& client : clients) EXPECT_EQ(BodyOf(client->ReadUntilClosed()), "slept");
  EXPECT_TRUE(idle.WaitForClose(std::chrono::seconds(5)));
  stopper.join();
  EXPECT_EQ(ReadFile(marker), "terminated");
  EXPECT_NE(host.ErrorLog().find("stopped"), std::string::npos);
  // Nobody listens any more.
  EXPECT_FALSE(RawClient(host.port()).connected());
}

// With extension keep-alive, a kept connection waiting for its next request
// closes at once, and a framed answer still being made goes out as the
// extension wrote it and ends its connection.
TEST(Shutdown, ClosesKeptExtensionConnectionsAndEndsTheOneInFlightAfterItsAnswer) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath(), "--extension-keep-alive",
                    "--keepalive-timeout", "120", "--shutdown-timeout", "60"});
  const std::string page =
      "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nppppp";
  RawClient kept(host.port());
  kept.Send("GET /echo?page=5 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(kept.ReadResponse(),
            "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\n"
            "Content-Length: 5\r\n\r\nppppp");
  RawClient in_flight(host.port());
  in_flight.Send("GET /echo?slowpage=700 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::thread stopper([&] { EXPECT_EQ(host.Stop(std::chrono::seconds(10)), 0); });
  EXPECT_TRUE(kept.WaitForClose(std::chrono::seconds(5)));
  EXPECT_EQ(in_flight.ReadUntilClosed(), page);
  stopper.join();
}

}  // namespace
}  // namespace http_test
