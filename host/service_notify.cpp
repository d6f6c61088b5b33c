// The notify datagram: NOTIFY_SOCKET holds a socket path ("/run/...") or an
// abstract socket name ("@..."), to which one datagram of "NAME=value" lines
// is sent per change of state.
#include "host/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace isapihost {
namespace {

struct Descriptor {
  int fd;
  ~Descriptor() noexcept {
    if (fd >= 0) ::close(fd);
  }
};

std::string SendState(std::string_view socket_name, std::string_view state) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_name.size() < 2 || socket_name.size() >= sizeof address.sun_path ||
      (socket_name.front() != '/' && socket_name.front() != '@'))
    return "NOTIFY_SOCKET is no socket path";
  std::memcpy(address.sun_path, socket_name.data(), socket_name.size());
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // an abstract name
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_name.size());

  Descriptor socket{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0) return std::strerror(errno);
  const ssize_t sent = ::sendto(socket.fd, state.data(), state.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  if (sent < 0) return std::strerror(errno);
  return {};
}

}  // namespace

void NotifyServiceManager(std::string_view state) {
  const char* socket_name = std::getenv("NOTIFY_SOCKET");
  if (socket_name == nullptr || socket_name[0] == '\0') return;
  const std::string error = SendState(socket_name, state);
  if (!error.empty()) {
    std::cerr << "isapihost: cannot notify the service manager: " << error << std::endl;
  }
}

}  // namespace isapihost
