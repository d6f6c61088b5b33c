// The host against mutated raw requests for a few minutes (QORN_FUZZ_SECONDS,
// 180 by default): well-formed seeds with bytes flipped, inserted, deleted,
// lines repeated and requests spliced, sent from several threads. The host
// must never crash or hang, answer with a status line or close, and end with
// its descriptors and memory back near where they started.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

using namespace std::chrono;

// The count includes the entries "." and "..", so it is two too high. That does no harm, because
// only two such counts are compared. 0 means that the folder could not be opened.
std::size_t OpenDescriptors(pid_t pid) {
  std::size_t count = 0;
  DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (folder == nullptr) return 0;
  while (readdir(folder) != nullptr) ++count;
  closedir(folder);
  return count;
}

// Picks the resident size from a line like "VmRSS:    5120 kB": the text after the 6 characters of
// the label goes to atol, which skips the blanks and stops at the unit. -1 when there is no such
// line.
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Starting points for Mutate. The order matters in one place: the warm-up uses seeds[1], which
// carries "Connection: close" so that Exchange returns promptly. Literals without a comma between
// them are one seed, as in the entry that sends two requests in a row.
const std::vector<std::string> seeds = {
    "GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    "HEAD /qornarchiv/login.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
    "GET /qornarchiv/buttons/speichern.gif HTTP/1.0\r\nIf-Modified-Since: Thu, 01 Jan 2026 00:00:00 GMT\r\n\r\n",
    "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    "Content-Length: 11\r\n\r\nName=Kirk&x",
    "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
    "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
    "GET http://127.0.0.1/echo?var=HTTP_HOST HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    "GET /echo?page=5000 HTTP/1.1\r\nHost: localhost\r\nCookie: a=b\r\n\r\n",
    "GET /echo/weg/da?var=PATH_INFO HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: http://127.0.0.1/\r\n\r\n",
    "POST /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nContent-Length: 0\r\n\r\n"
    "GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    "GET /qornarchiv/%2e%2e/x HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip\r\n\r\n",
    "OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    "GET / HTTP/1.2\r\nHost: [::1]:80\r\n\r\n",
};

// Pieces that mean something to an HTTP parser, so insertions reach further into it than random
// bytes would. 18446744073709551616 is 2 to the power of 64, one more than an unsigned 64-bit
// number holds; the zero byte needs the count constructor, as the literal would be empty.
const std::vector<std::string> dictionary = {
    "\r\n",
    "\r\n\r\n",
    ":",
    " ",
    "\t",
    "chunked",
    "Transfer-Encoding: ",
    "Content-Length: ",
    "Host: ",
    "0",
    "-1",
    "18446744073709551616",
    "ffffffff",
    "%00",
    "%",
    "..",
    "/",
    std::string(1, '\0'),
    "\xff",
    "HTTP/1.1",
    "HTTP/1.0",
    ",",
    ";",
    "?",
    "Expect: 100-continue\r\n",
    "Connection: keep-alive\r\n",
    "\n",
    "\r",
    "http://",
};

// Applies one to four random changes one after the other, each to the result of the last. All
// choices come from the caller's generator, so its state decides the outcome; the request is a
// copy and the seeds stay unchanged.
std::string Mutate(std::mt19937& random, std::string request) {
  // A number from 0 to n - 1. For n == 0 the subtraction would wrap round to the largest size_t,
  // so 0 is answered without drawing.
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  int steps = 1 + static_cast<int>(pick(4));
  for (int step = 0; step < steps; ++step) {
    // One more than the size, so that the position may also be the very end and pieces can be
    // appended.
    std::size_t at = pick(request.size() + 1);
    // Seven equally likely outcomes: 0 to 5 have their own case and 6 falls to default. A new case
    // needs a larger number here, or it is never drawn.
    switch (pick(7)) {
      case 0:
        if (!request.empty()) request[pick(request.size())] = static_cast<char>(pick(256));
        break;
      case 1: request.insert(at, dictionary[pick(dictionary.size())]); break;
      // Removes up to 15 bytes; erase stops at the end of the string by itself, and a position
      // equal to the size is allowed.
      case 2: request.erase(at, pick(16)); break;
      case 3: {  // a line repeated
        // Finds the line around the position and inserts a copy in front of it. In "A\r\nB\r\n"
        // with at = 3, the break found is at 1, so start is 3 and end is 4; "B\r\n" goes in again
        // at 3. Text without a closing line break is left alone.
        auto start = request.rfind("\r\n", at);
        start = start == std::string::npos ? 0 : start + 2;
        auto end = request.find("\r\n", start);
        if (end != std::string::npos) request.insert(start, request.substr(start, end - start + 2));
        break;
      }
      // Cuts the request off. The position is never beyond the size, so this cannot lengthen it;
      // at 0 nothing is left.
      case 4: request.resize(at); break;
      case 5: {  // another request spliced in
        const std::string& other = seeds[pick(seeds.size())];
        // Takes the other request from a random offset to its end, so often only a tail of it
        // lands in the middle of this one.
        request.insert(at, other.substr(pick(other.size())));
        break;
      }
      // Up to 2999 times the same capital letter, to stretch whichever name, value or line the
      // position falls in.
      default: request.insert(at, std::string(pick(3000), static_cast<char>('A' + pick(26))));
    }
  }
  return request;
}

TEST(MutationFuzz, TheHostSurvivesMutatedRequestsAndGivesEverythingBack) {
  const char* seconds_text = std::getenv("QORN_FUZZ_SECONDS");
  // An environment value that does not start with a number becomes 0, and the threads then send
  // next to nothing.
  const seconds duration(seconds_text != nullptr ? std::atoi(seconds_text) : 180);
  ScratchFolder folder;
  // Timeouts of a second or less let the host end unfinished requests well within the 5 seconds a
  // client waits. All threads come from the same loopback address, hence the high limit per
  // client.
  HostProcess host({"--site", MakeTestSite(folder), "--extension", "/echo=" + EchoExtensionPath(),
                    "--access-log", "/dev/null", "--request-timeout", "1", "--keepalive-timeout",
                    "0.2", "--send-timeout", "1", "--max-connections-per-client", "4096"});
  // Warm the pools up, so the baseline holds what a serving host holds.
  for (int i = 0; i < 200; ++i)
    Exchange(host.port(),
             i % 2
                 ? seeds[1]
                 : "GET /echo?page=5000 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  // Lets the last warm-up connections finish closing; counted too early, they would raise the
  // baseline and hide a small leak.
  std::this_thread::sleep_for(milliseconds(500));
  std::size_t descriptors = OpenDescriptors(host.pid());
  long memory = ResidentKilobytes(host.pid());

  // Shared by all threads and therefore atomic. They are compared only after the joins, when no
  // thread changes them any more.
  std::atomic<long> sent{0}, hung{0}, malformed{0};
  std::atomic<bool> dead{false};
  auto end = steady_clock::now() + duration;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 48; ++t) {
    threads.emplace_back([&, t] {
      // Fixed seeds, different for each thread: the threads do not repeat one another, and each
      // draws the same sequence in every run, though timing decides how far it gets.
      std::mt19937 random(1234 + t);
      while (steady_clock::now() < end && !dead) {
        std::string request = Mutate(random, seeds[random() % seeds.size()]);
        RawClient client(host.port());
        if (!client.connected()) {
          dead = kill(host.pid(), 0) != 0;
          continue;
        }
        client.Send(request);
        // Three out of four clients say that nothing more follows, so a truncated request is
        // recognised at once; the fourth leaves the host waiting.
        if (random() % 4 != 0) client.EndSending();  // else the host's timeouts must end it
        std::string answer = client.ReadUntilClosed(seconds(5));
        ++sent;
        // Once the read has seen the close this answers true immediately; the single millisecond
        // matters only for connections still open after 5 seconds, which count as hung.
        if (!client.WaitForClose(milliseconds(1))) ++hung;
        // No answer at all is allowed, as a close is a valid reaction; bytes that do not begin
        // with a status line are not.
        if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0) ++malformed;
      }
    });
  }
  // Must come before the assertion below: it may leave the function, and destroying a thread that
  // has not been joined ends the program.
  for (auto& thread : threads) thread.join();
  ASSERT_FALSE(dead) << "the host died";
  EXPECT_EQ(kill(host.pid(), 0), 0);
  EXPECT_EQ(hung, 0) << "connections neither answered nor closed within 5 s, of " << sent;
  EXPECT_EQ(malformed, 0) << "answers not starting with a status line, of " << sent;
  EXPECT_EQ(StatusOf(Exchange(host.port(), "GET /qornarchiv/notes.txt HTTP/1.0\r\n\r\n")), 200);

  std::this_thread::sleep_for(seconds(2));  // lingering closes end
  // Two descriptors of tolerance for what happens to be open at the moment of counting; a leak per
  // request would go far beyond that after so many requests.
  EXPECT_LE(OpenDescriptors(host.pid()), descriptors + 2) << "descriptors before: " << descriptors;
  long after = ResidentKilobytes(host.pid());
  // Both values are in kB, so 64 * 1024 allows 64 MB of growth for buffers and heap the host
  // keeps.
  EXPECT_LE(after, memory + 64 * 1024) << "resident kB before: " << memory;
  std::cout << sent << " mutated requests; descriptors " << descriptors << " -> "
            << OpenDescriptors(host.pid()) << "; resident kB " << memory << " -> " << after
            << std::endl;
}

}  // namespace
}  // namespace http_test
