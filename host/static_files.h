// The static site: mapping a request target to a file inside the site folder,
// and the small facts a file answer needs (content type, HTTP dates). Nothing
// outside the folder is ever named: dot segments, encoded slashes, NUL bytes
// and symlinks that lead out are refused. Writing the answer is the job of
// answers.h, sending it the connection's.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace isapihost {

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() noexcept;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int Release() noexcept;

 private:
  int fd_ = -1;
};

struct StaticFile {
  enum class Outcome { found, bad_request, not_found };
  Outcome outcome = Outcome::not_found;
  std::string path;     // the decoded path below the site, when found
  FileDescriptor file;  // open for reading, when found and not in CONTENT
  std::size_t size = 0;
  std::time_t modified = 0;
  // The whole file as it is on disk, for a small one: then FILE is not open.
  std::shared_ptr<const std::string> content;
};

class StaticSite {
 public:
  // Throws std::runtime_error when the folder does not exist.
  explicit StaticSite(const std::string& folder);

  // TARGET is the request target as sent ("/a/b.html?x=1"); the query is ignored.
  // Safe to call from every network thread at once.
  StaticFile Find(std::string_view target) const;

 private:
  FileDescriptor OpenBeneath(const std::string& path) const;
  // A small file's bytes from memory while the file on disk is the one they
  // were read from, unchanged since (same inode, size and times); null otherwise.
  std::shared_ptr<const std::string> Cached(const std::string& path, const struct stat& now) const;
  // Reads a small file found by OpenBeneath into RESULT.content, and keeps
  // it when it has not changed for a while and there is room.
  void ReadAndKeep(StaticFile& result, const struct stat& info) const;

  std::string root_;  // real path, without a trailing slash
  FileDescriptor root_folder_;

  // The site's small files, read once instead of opened, read and closed
  // for every request: what the file answers of a keep-alive client cost.
  struct Kept {
    struct stat identity;  // of the file the bytes were read from
    std::shared_ptr<const std::string> bytes;
  };
  mutable std::shared_mutex kept_lock_;  // guards kept_ and kept_bytes_
  mutable std::unordered_map<std::string, Kept> kept_;
  mutable std::size_t kept_bytes_ = 0;
};

// SIZE bytes of FILE from OFFSET into OUT; false when the file is shorter
// than it was (cut while being served) or cannot be read.
bool ReadPiece(int file, std::size_t offset, std::size_t size, std::string& out);

// "text/html; charset=windows-1252" for .html, and so on; octet-stream when unknown.
std::string_view ContentTypeFor(std::string_view path);

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::string HttpDate(std::time_t when);

// The three date forms HTTP/1.1 allows; nullopt for anything else.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace isapihost
