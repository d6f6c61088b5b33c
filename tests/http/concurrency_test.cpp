// Several hundred requests at once across the worker pool and the static
// site: every one answered, every answer complete.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

// Enough clients to keep every worker busy with a queue behind it, few enough
// for a two-core machine.
constexpr int parallel_clients = 400;

TEST(Concurrency, AnswersEveryOneOfSeveralHundredParallelRequestsCompletely) {
  ScratchFolder folder;
  HostProcess host({"--site", MakeTestSite(folder), "--extension", "/echo=" + EchoExtensionPath(),
                    "--workers", "4", "--queue", std::to_string(parallel_clients)});
  std::atomic<int> complete{0};
  std::vector<std::string> failures(parallel_clients);
  std::vector<std::thread> clients;
  for (int i = 0; i < parallel_clients; ++i) {
    clients.emplace_back([&, i] {
      bool extension = i % 2 == 0;
      std::string body = "Nummer=" + std::to_string(i);
      std::string request =
          extension
              ? "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body
              : "GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
      std::string response = Exchange(host.port(), request);
      bool whole =
          StatusOf(response) == 200 && (extension ? BodyOf(response).ends_with("\nbody=" + body)
                                                  : BodyOf(response) == "plain text\n");
      if (whole) ++complete;
      else failures[static_cast<std::size_t>(i)] = response.substr(0, 200);
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(complete.load(), parallel_clients);
  for (const auto& failure : failures)
    if (!failure.empty()) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace http_test
