// Tells the service manager how the host is doing, when it runs the host as a
// notify service: "READY=1" once it listens, "STOPPING=1" when it begins to
// shut down. The protocol is one datagram of "NAME=value" lines to the Unix
// socket named in NOTIFY_SOCKET; without that variable nothing is sent, so a
// host started by hand or by a test behaves exactly as before.
#pragma once

#include <string_view>

namespace isapihost {

// Sends STATE ("READY=1\nSTATUS=...") when NOTIFY_SOCKET names a socket.
// A failure to send is reported on stderr and otherwise ignored: the
// service manager, not the site, is what misses the message.
void NotifyServiceManager(std::string_view state);

}  // namespace isapihost
