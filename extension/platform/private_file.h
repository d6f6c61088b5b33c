// Files that hold a secret of the operator's (the session key, the session
// store's own login): read only when no one but the service may read or
// change them, and the session store's own file made so.
#pragma once

#include <cstddef>
#include <string>

namespace qornisapi::platform {

// What reading such a file gave: its bytes, or the problem, which names the
// file (never a byte of it).
struct PrivateFileRead {
  std::string bytes;    // wiped by the reader's owner once used
  std::string problem;  // empty when the bytes were read
};

// The bytes of the regular file PATH, at most MAX_BYTES of them. Refused when
// it cannot be read, is no regular file, is longer, or gives group or others
// any right (mode 0600 or 0400 only).
PrivateFileRead ReadPrivateFile(const std::string& path, std::size_t max_bytes);

// Makes PATH an empty file that only the service may read and write (0600)
// when there is no file there yet; a file already there is left as it is.
// The problem, naming the file, or empty.
std::string MakePrivateFileIfMissing(const std::string& path);

}  // namespace qornisapi::platform
