// Keep-alive for extension answers (--extension-keep-alive): off, the client
// receives exactly the bytes the extension wrote and the connection ends; on,
// an answer whose Content-Length matches its body gains "Connection:
// keep-alive" after its status line, speaks HTTP/1.1 when the request did,
// and the connection carries the next request, while every other answer
// still ends it as written.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "expected_pages.h"
#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;

const std::string extension_url = "/qornarchiv/qornisapi.dll";
const std::string keep_alive_line = "Connection: keep-alive\r\n";

// What the echo extension writes for ?page=5.
const std::string page_answer =
    "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nppppp";
// The same answer kept, to an HTTP/1.1 request and to an HTTP/1.0 one.
const std::string page_answer_kept =
    "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nppppp";
const std::string page_answer_kept_10 =
    "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nppppp";

std::string Get(const std::string& target, const std::string& version = "HTTP/1.1",
                const std::string& extra_headers = "") {
  return "GET " + target + " " + version + "\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
}

std::vector<std::string> EchoOn() {
  return {"--extension", "/echo=" + EchoExtensionPath(), "--extension-keep-alive"};
}

// The answer the real extension gives for the title-only page as kept for an
// HTTP/1.1 request: its status line speaks HTTP/1.1, the host's line after it.
std::string Kept(const std::string& answer) {
  auto status_end = answer.find("\r\n") + 2;
  EXPECT_EQ(answer.substr(0, 9), "HTTP/1.0 ");
  return "HTTP/1.1 " + answer.substr(9, status_end - 9) + keep_alive_line +
         answer.substr(status_end);
}

TEST(ExtensionKeepAlive, IsOffByDefaultSoTheClientGetsTheExtensionsBytesAndTheEnd) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath()});
  RawClient client(host.port());
  ASSERT_TRUE(client.Send(Get("/echo?page=5", "HTTP/1.1", "Connection: keep-alive\r\n")));
  EXPECT_TRUE(client.WaitForClose(5s));
  EXPECT_EQ(client.TakePending(), page_answer);
}

TEST(ExtensionKeepAlive, KeepsTheConnectionAfterAnAnswerFramedByItsContentLength) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath(), "--extension",
                    extension_url + "=" + RealExtensionPath(), "--extension-keep-alive"});
  std::string title_page = qorn_test::pages::Response(qorn_test::pages::Page("Rasse &auml;ndern"));
  std::string body = "Kommando=RasseAendern";
  std::string post = "POST " + extension_url +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                     "application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body;
  RawClient client(host.port());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(client.Send(Get("/echo?page=5")));
    EXPECT_EQ(client.ReadResponse(), page_answer_kept) << round;
    ASSERT_TRUE(client.Send(post));
    EXPECT_EQ(client.ReadResponse(), Kept(title_page)) << round;
  }
  // Two requests sent at once are answered in order on the same connection.
  ASSERT_TRUE(client.Send(Get("/echo?page=5") +
                          Get("/echo?page=5", "HTTP/1.0", "Connection: keep-alive\r\n")));
  EXPECT_EQ(client.ReadResponse(), page_answer_kept);
  EXPECT_EQ(client.ReadResponse(), page_answer_kept_10);
  EXPECT_FALSE(client.WaitForClose(300ms));
  EXPECT_EQ(client.TakePending(), "");
}

TEST(ExtensionKeepAlive, EndsTheConnectionAfterEveryOtherAnswerAsWritten) {
  HostProcess host(EchoOn());
  // A request for the echo extension to write ANSWER as it stands.
  auto raw = [](const std::string& answer) {
    std::string target = "/echo?raw=";
    for (char c : answer)
      target += c == '\r' ? "%0D" : c == '\n' ? "%0A" : c == ' ' ? "%20" : std::string(1, c);
    return Get(target);
  };
  struct Case {
    std::string what, request, answer;
  } cases[] = {
      {"no Content-Length", "", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nabc"},
      {"a Content-Length above what was written", Get("/echo?cut=5"),
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 15\r\n\r\nppppp"},
      {"a Content-Length below what was written", "",
       "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabc"},
      {"two Content-Lengths", "",
       "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc"},
      {"a Content-Length that is no number", "",
       "HTTP/1.0 200 OK\r\nContent-Length: +3\r\n\r\nabc"},
      {"a Connection of its own", "",
       "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc"},
      {"a Transfer-Encoding", "",
       "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc"},
      {"a head without its end", "", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n"},
      {"a folded header line", "", "HTTP/1.0 200 OK\r\nX-A: 1\r\n Content-Length: 3\r\n\r\nabc"},
      {"no status line", "", "Content-Length: 3\r\n\r\nabc"},
      {"HTTP/1.0 without keep-alive asked for", Get("/echo?page=5", "HTTP/1.0"), page_answer},
      {"HTTP/1.1 with Connection: close", Get("/echo?page=5", "HTTP/1.1", "Connection: close\r\n"),
       page_answer},
  };
  for (const auto& c : cases) {
    RawClient client(host.port());
    ASSERT_TRUE(client.Send(c.request.empty() ? raw(c.answer) : c.request)) << c.what;
    EXPECT_TRUE(client.WaitForClose(5s)) << c.what;
    EXPECT_EQ(client.TakePending(), c.answer) << c.what;
  }
}

TEST(ExtensionKeepAlive, AnswersHeadWithTheKeptHeadAndServesTheNextRequest) {
  HostProcess host(EchoOn());
  RawClient client(host.port());
  ASSERT_TRUE(client.Send("HEAD /echo?page=5 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string head =
      "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n";
  auto deadline = std::chrono::steady_clock::now() + 5s;
  std::string received;
  while (received.size() < head.size() && std::chrono::steady_clock::now() < deadline) {
    client.ReadSome(head.size() - received.size(), 100ms);
    received += client.TakePending();
  }
  EXPECT_EQ(received, head);
  ASSERT_TRUE(client.Send(Get("/echo?page=5")));
  EXPECT_EQ(client.ReadResponse(), page_answer_kept);
}

// An answer larger than the socket takes at once goes out piece by piece while
// the client reads slowly, and the connection then serves the next request.
TEST(ExtensionKeepAlive, SendsAnAnswerTheSocketCannotTakeAtOnceAndKeepsTheConnection) {
  HostProcess host(EchoOn());
  const std::size_t size = 8 << 20;
  RawClient client(host.port());
  ASSERT_TRUE(client.Send(Get("/echo?page=" + std::to_string(size))));
  std::this_thread::sleep_for(300ms);  // the socket's buffers fill meanwhile
  std::string head =
      "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\nContent-Length: " +
      std::to_string(size) + "\r\n\r\n";
  EXPECT_EQ(client.ReadResponse(), head + std::string(size, 'p'));
  ASSERT_TRUE(client.Send(Get("/echo?page=5")));
  EXPECT_EQ(client.ReadResponse(), page_answer_kept);
}

// Many kept connections at once, each carrying page after page, small ones
// and ones the socket cannot take at once; one that then idles past the
// keep-alive time is closed by the host.
TEST(ExtensionKeepAlive, CarriesPageAfterPageOnManyConnectionsAtOnce) {
  std::vector<std::string> arguments = EchoOn();
  arguments.insert(arguments.end(), {"--workers", "4", "--keepalive-timeout", "1"});
  HostProcess host(arguments);
  constexpr int clients = 8;
  constexpr int pages = 150;
  const std::string large_head =
      "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\nContent-Length: 3000000\r\n\r\n";
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      RawClient client(host.port());
      for (int i = 0; i < pages; ++i) {
        bool large = (i + c) % 25 == 0;
        if (!client.Send(Get(large ? "/echo?page=3000000" : "/echo?page=5")) ||
            client.ReadResponse() !=
                (large ? large_head + std::string(3000000, 'p') : page_answer_kept))
          ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  RawClient idle(host.port());
  ASSERT_TRUE(idle.Send(Get("/echo?page=5")));
  EXPECT_EQ(idle.ReadResponse(), page_answer_kept);
  EXPECT_TRUE(idle.WaitForClose(5s));
}

}  // namespace
}  // namespace http_test
