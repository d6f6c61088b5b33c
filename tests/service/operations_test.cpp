// Running the host as a service: the version it reports, log rotation on
// SIGHUP, an address another program holds, and the readiness datagrams a
// service manager receives over NOTIFY_SOCKET.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;

// Drives a running host from outside: the tests start it, send it raw HTTP requests or signals,
// and judge it by its exit code, error output, log files and notify datagrams. RunHostToEnd serves
// the cases where the host should exit by itself, HostProcess those where it must stay up between
// steps. Effects that show up in a log some time after their cause are polled for through WaitFor,
// which gives up after this limit.
constexpr auto patience = 10s;

// Tests the condition before the clock, so one that already holds costs no sleep. The condition
// runs again every 10 ms and must therefore bear repeating.
bool WaitFor(const auto& condition) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int CountLines(const std::string& text, const std::string& needle) {
  int count = 0;
  // The search resumes one character after the start of each match, so overlapping matches count
  // too: "aa" is found twice in "aaa".
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() noexcept {
    if (fd >= 0) ::close(fd);
  }
};

TEST(Service, VersionPrintsTheVersion) {
  std::string errors, output;
  ASSERT_EQ(RunHostToEnd({"--version"}, errors, &output), 0) << errors;
  EXPECT_EQ(output, "isapihost " QORN_VERSION "\n");
  EXPECT_EQ(errors, "");
}

TEST(Service, HangupReopensTheAccessLogForRotation) {
  ScratchFolder folder;
  const std::string log = folder.path() + "/access.log";
  HostProcess host({"--site", MakeTestSite(folder), "--access-log", log});
  // The page does not exist, but the request must be logged all the same; its path serves as a
  // marker to look for in the log.
  ASSERT_EQ(StatusOf(Exchange(host.port(), "GET /before.html HTTP/1.0\r\n\r\n")), 404);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("/before.html") != std::string::npos; }));

  std::filesystem::rename(log, log + ".1");  // what a log rotator does first
  ASSERT_EQ(kill(host.pid(), SIGHUP), 0);
  // The signal is handled asynchronously. Without this wait the next request could still be
  // written to the renamed file, which the host's open descriptor keeps following.
  ASSERT_TRUE(WaitFor([&] {
    return host.ErrorLog().find("reopened the access log") != std::string::npos;
  })) << host.ErrorLog();
  ASSERT_EQ(StatusOf(Exchange(host.port(), "GET /after.html HTTP/1.0\r\n\r\n")), 404);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("/after.html") != std::string::npos; }))
      << "the new log holds: " << ReadFile(log);

  const std::string rotated = ReadFile(log + ".1");
  EXPECT_EQ(CountLines(rotated, "/before.html"), 1);
  EXPECT_EQ(CountLines(rotated, "/after.html"), 0);
  EXPECT_EQ(CountLines(ReadFile(log), "/before.html"), 0);
  // A second rotation works as the first did.
  std::filesystem::rename(log, log + ".2");
  ASSERT_EQ(kill(host.pid(), SIGHUP), 0);
  // The first rotation's message is still in the error log, so a plain find would succeed at once;
  // only a count of two proves the second reopening.
  ASSERT_TRUE(WaitFor([&] { return CountLines(host.ErrorLog(), "reopened the access log") == 2; }));
  ASSERT_EQ(StatusOf(Exchange(host.port(), "GET /third.html HTTP/1.0\r\n\r\n")), 404);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("/third.html") != std::string::npos; }));
  EXPECT_EQ(host.Stop(), 0) << host.ErrorLog();
}

TEST(Service, ASecondHostOnTheSamePortIsRefusedNamingTheAddress) {
  ScratchFolder folder;
  const std::string site = MakeTestSite(folder);
  HostProcess first({"--site", site});
  const std::string address = "127.0.0.1:" + std::to_string(first.port());
  std::string errors;
  EXPECT_NE(RunHostToEnd({"--site", site, "--listen", address, "--access-log",
                          folder.path() + "/second.log"},
                         errors),
            0);
  EXPECT_NE(errors.find("cannot listen on " + address + ": "), std::string::npos) << errors;
  // The refusal itself contains "listen" but not "listening", so this shows that the host never
  // announced itself as ready.
  EXPECT_EQ(errors.find("listening"), std::string::npos) << errors;
  // The first host still has the port to itself.
  EXPECT_EQ(StatusOf(Exchange(first.port(), "GET /qornarchiv/login.html HTTP/1.0\r\n\r\n")), 200);
}

TEST(Service, APortAnotherProgramHoldsIsNamed) {
  Descriptor other{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  ASSERT_GE(other.fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, so the kernel picks a free one; getsockname below reads back
  // which.
  ASSERT_EQ(::bind(other.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(other.fd, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(other.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  ScratchFolder folder;
  std::string errors;
  EXPECT_NE(RunHostToEnd({"--site", MakeTestSite(folder), "--listen", taken}, errors), 0);
  EXPECT_NE(errors.find("isapihost: cannot listen on " + taken + ": Address already in use"),
            std::string::npos)
      << errors;
}

// The service manager's end of the notify socket: a datagram socket bound to
// a path or an abstract name.
class NotifySocket {
 public:
  // The name must not be empty and must fit into sun_path, as it is copied without a length check.
  explicit NotifySocket(const std::string& name) : name_(name) {
    socket_.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    // A leading zero byte is how Linux marks an abstract name, which has no file behind it.
    if (name.front() == '@') address.sun_path[0] = '\0';
    // In an abstract name every byte within the length counts, trailing zeros included, so the
    // exact length is passed: "@abc" binds four bytes, a zero and "abc".
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    // The result is kept for the test to assert, because gtest's ASSERT macros cannot be used in a
    // constructor.
    bound_ = ::bind(socket_.fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    timeval wait{10, 0};
    ::setsockopt(socket_.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  bool bound() const { return bound_; }
  std::string Receive() {
    char buffer[512];
    // One call takes one datagram. After ten seconds without one, recv fails and the caller
    // compares against "(nothing)" instead of hanging.
    const ssize_t got = ::recv(socket_.fd, buffer, sizeof buffer, 0);
    return got < 0 ? std::string("(nothing)") : std::string(buffer, static_cast<std::size_t>(got));
  }

 private:
  std::string name_;
  Descriptor socket_;
  bool bound_ = false;
};

TEST(Service, TellsTheServiceManagerWhenItIsReadyAndWhenItStops) {
  ScratchFolder folder;
  const std::string site = MakeTestSite(folder);
  for (const std::string& name :
       {folder.path() + "/notify", "@qorn-notify-test-" + std::to_string(getpid())}) {
    // Bound before the host starts, so the readiness datagram has somewhere to go.
    NotifySocket manager(name);
    ASSERT_TRUE(manager.bound()) << name;
    HostProcess host({"--site", site}, {{"NOTIFY_SOCKET", name}});
    EXPECT_EQ(manager.Receive(),
              "READY=1\nSTATUS=listening on 127.0.0.1:" + std::to_string(host.port()))
        << name;
    EXPECT_EQ(host.Stop(), 0);
    // The datagram waits in the socket's queue, so it can be read after the host has stopped.
    EXPECT_EQ(manager.Receive(), "STOPPING=1") << name;
  }
}

}  // namespace
}  // namespace http_test
