// Private files on Linux: opened once, and what the opened file is checked
// (fstat), so that a file swapped in between check and read is never read.
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qornisapi::platform {
namespace {

// Closes the descriptor when the read is done, whichever way it ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and by then it could belong to another open file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

PrivateFileRead Refused(const std::string& path, const std::string& why) {
  return {{}, path + ": " + why};
}

}  // namespace

PrivateFileRead ReadPrivateFile(const std::string& path, std::size_t max_bytes) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return Refused(path, "is no regular file");
  // Any bit for group or others refuses the file: 0640 leaves 040 here, 0600 leaves 0.
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return Refused(path, "may be read or changed by others than the service (make it mode 0600)");
  if (static_cast<unsigned long long>(status.st_size) > max_bytes)
    return Refused(path, "is longer than such a file can be");
  PrivateFileRead read;
  // One byte more than allowed, so that a file that grew after fstat is still noticed: with a
  // limit of 32 the buffer takes 33, and a 33rd byte means refusal. Sized once, the buffer never
  // moves while it fills.
  read.bytes.resize(max_bytes + 1);
  std::size_t have = 0;
  while (have < read.bytes.size()) {
    const ssize_t n = ::read(file.get(), read.bytes.data() + have, read.bytes.size() - have);
    // A signal interrupted the call before it read anything, so it is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read.bytes.assign(read.bytes.size(), '\0');
      return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    // End of file. A short read alone does not end the loop, which continues at the offset
    // reached.
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > max_bytes) {
    read.bytes.assign(read.bytes.size(), '\0');
    return Refused(path, "is longer than such a file can be");
  }
  read.bytes.resize(have);
  return read;
}

std::string MakePrivateFileIfMissing(const std::string& path) {
  // O_EXCL makes the test for an existing file and its creation one step, so two processes cannot
  // both create it. The mode applies from creation on, and the umask can only narrow it. An
  // existing file counts as success with its rights unchecked here; ReadPrivateFile checks them.
  const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (file.get() >= 0 || errno == EEXIST) return {};
  return path + ": cannot be made: " + std::strerror(errno);
}

}  // namespace qornisapi::platform
