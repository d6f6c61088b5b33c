// The static site: mapping a request target to a file inside the site folder,
// and the small facts a file answer needs (content type, HTTP dates). Nothing
// outside the folder is ever named: dot segments, encoded slashes, NUL bytes
// and symlinks that lead out are refused. Writing the answer is the job of
// answers.h, sending it the connection's.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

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
  std::string path;    // the decoded path below the site, when found
  FileDescriptor file; // open for reading, when found
  std::size_t size = 0;
  std::time_t modified = 0;
};

class StaticSite {
 public:
  // Throws std::runtime_error when the folder does not exist.
  explicit StaticSite(const std::string& folder);

  // TARGET is the request target as sent ("/a/b.html?x=1"); the query is ignored.
  StaticFile Find(std::string_view target) const;

 private:
  FileDescriptor OpenBeneath(const std::string& path) const;
  std::string root_;  // real path, without a trailing slash
  FileDescriptor root_folder_;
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
