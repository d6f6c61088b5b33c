// How far a client has got with the bytes written to it. The writes alone do
// not show it: the kernel wakes a writer only once a good part of the send
// buffer is free again, so on a slow download a write may wait many seconds
// while the client takes bytes all along. What the client's side has
// acknowledged moves with every window it opens.
#pragma once

#include <cstdint>

namespace isapihost {

// The bytes of the BYTES_WRITTEN handed to SOCKET that its other end has
// acknowledged; where the system cannot say, all of them.
std::uint64_t BytesTakenByPeer(int socket, std::uint64_t bytes_written);

}  // namespace isapihost
