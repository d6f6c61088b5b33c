// Writing a new session key: random bytes from libsodium into a file made
// for them alone (O_EXCL, mode 0600), flushed before the command says done.
#include "session_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "catalogue_failure.h"

namespace qorn_admin {

// Claims the path by creating it, draws a random key into a stack buffer, writes it out, wipes the
// buffer and flushes the file to disk. Errors after the claim are gathered in one flag, so the
// buffer is wiped and the descriptor closed before the file is removed and CatalogueFailure
// thrown.
static_assert(kSessionKeyBytes == crypto_secretbox_KEYBYTES);

int MakeSessionKey(Arguments args) {
  RequireCount(args, 1);
  const std::string path(args[0]);
  if (sodium_init() < 0) throw qorn_db::CatalogueFailure("the random source cannot start");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      throw qorn_db::CatalogueFailure(
          path +
          " exists already: it is never overwritten (the hosts holding it would refuse their store)");
    throw qorn_db::CatalogueFailure("cannot make " + path + ": " + std::strerror(errno));
  }
  std::array<unsigned char, kSessionKeyBytes> key;
  randombytes_buf(key.data(), key.size());
  std::size_t written = 0;
  bool failed = false;
  while (written < key.size()) {
    const ssize_t n = ::write(fd, key.data() + written, key.size() - written);
    // write may take only part of the key, so each pass goes on at data() + written; a call
    // interrupted by a signal is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  sodium_memzero(key.data(), key.size());
  failed = failed || ::fsync(fd) != 0;
  // close stands first in the condition so that it runs even when an earlier step has failed.
  failed = ::close(fd) != 0 || failed;
  if (failed) {
    ::unlink(path.c_str());
    throw qorn_db::CatalogueFailure("cannot write " + path + ": " + std::strerror(errno));
  }
  std::cout << "made the session key " << path << " (give every host of one store this file)\n";
  return kDone;
}

}  // namespace qorn_admin
