// What the peer has acknowledged: written bytes less those still in the
// socket's send queue (not yet sent, or sent and not yet acknowledged).
#include "host/send_progress.h"

#include <sys/ioctl.h>

#if defined(__linux__)
#include <linux/sockios.h>
#endif

namespace isapihost {

std::uint64_t BytesTakenByPeer(int socket, std::uint64_t bytes_written) {
#if defined(SIOCOUTQ)
  int queued = 0;
  if (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued >= 0) {
    auto waiting = static_cast<std::uint64_t>(queued);
    return waiting < bytes_written ? bytes_written - waiting : 0;
  }
#else
  (void)socket;
#endif
  return bytes_written;
}

}  // namespace isapihost
