// Resolving request targets to files of the static site.
#include "host/static_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace isapihost {
namespace {

// Files up to this size are kept in memory; every page and picture of the
// site is smaller, and a larger file goes out piece by piece anyway.
constexpr std::size_t max_kept_file_bytes = 64 * 1024;
// Memory all kept files may take together, and how many files: a site folder
// with many files keeps the first ones asked for and opens the rest.
constexpr std::size_t max_kept_bytes = 16 * 1024 * 1024;
constexpr std::size_t max_kept_files = 1024;
// A file's times have a granularity (a kernel tick, or seconds on some file
// systems): a file changed this recently is not kept yet, so that a second
// change within the same tick cannot leave its times, and the kept bytes,
// looking current.
constexpr std::chrono::seconds settle_time{2};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Unchanged for the settle time: neither written nor renamed, linked or chmod-ed.
bool Settled(const struct stat& info) {
  const std::time_t now = std::time(nullptr);
  const std::time_t last_change = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
  return now - last_change >= settle_time.count();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct FreeDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, FreeDeleter> real(realpath(path.c_str(), nullptr));
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// Splits the decoded path into segments and refuses the ones that could step
// out of the folder or that no file of a site is named like.
StaticFile::Outcome CheckSegments(std::string_view path) {
  std::size_t start = 1;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return StaticFile::Outcome::not_found;
    if (!segment.empty() && segment.front() == '.')
      return StaticFile::Outcome::not_found;  // hidden files
    start = end + 1;
  }
  return StaticFile::Outcome::found;
}

}  // namespace

FileDescriptor::~FileDescriptor() noexcept {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() noexcept {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

StaticSite::StaticSite(const std::string& folder) {
  auto real = RealPath(folder);
  struct stat info {};
  if (!real || stat(real->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw std::runtime_error("site folder " + folder + " does not exist");
  root_ = *real;
  root_folder_ = FileDescriptor(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root_folder_.get() < 0) throw std::runtime_error("cannot open site folder " + folder);
  if (root_ == "/") root_.clear();
}

// The kernel resolves the path below the site folder and refuses any step out
// of it, symlinks included, in one call. Kernels without openat2 get the same
// answer from realpath and a prefix check, at the cost of a few more calls.
FileDescriptor StaticSite::OpenBeneath(const std::string& path) const {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not wait for a writer
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, root_folder_.get(), path.c_str() + 1, &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return FileDescriptor(static_cast<int>(fd));

  auto real = RealPath(root_ + path);
  if (!real || real->size() <= root_.size() || real->compare(0, root_.size(), root_) != 0 ||
      (*real)[root_.size()] != '/')
    return FileDescriptor();
  return FileDescriptor(::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

StaticFile StaticSite::Find(std::string_view target) const {
  StaticFile result;
  auto query = target.find('?');
  std::string_view raw = target.substr(0, query);
  if (raw.empty() || raw.front() != '/') {
    result.outcome = StaticFile::Outcome::bad_request;
    return result;
  }

  std::string path;
  path.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      int high = i + 2 < raw.size() ? HexValue(raw[i + 1]) : -1;
      int low = i + 2 < raw.size() ? HexValue(raw[i + 2]) : -1;
      if (high < 0 || low < 0) {
        result.outcome = StaticFile::Outcome::bad_request;
        return result;
      }
      char decoded = static_cast<char>(high * 16 + low);
      // An encoded slash or backslash would let one segment hide another.
      if (decoded == '/' || decoded == '\\') return result;
      c = decoded;
      i += 2;
    }
    if (c == '\0') {
      result.outcome = StaticFile::Outcome::bad_request;
      return result;
    }
    if (c == '\\') return result;
    path += c;
  }
  if (CheckSegments(path) != StaticFile::Outcome::found) return result;

  if (path.size() < 2) return result;  // the site's root folder itself
  struct stat info {};
  // A kept file is looked at, not opened: the inode the path leads to now must
  // be the one its bytes were read from, found below the folder by OpenBeneath.
  if (fstatat(root_folder_.get(), path.c_str() + 1, &info, 0) == 0 && S_ISREG(info.st_mode)) {
    if (auto bytes = Cached(path, info)) {
      result.outcome = StaticFile::Outcome::found;
      result.path = std::move(path);
      result.size = bytes->size();
      result.modified = info.st_mtim.tv_sec;
      result.content = std::move(bytes);
      return result;
    }
  }
  FileDescriptor file = OpenBeneath(path);
  if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return result;  // no listings
  result.outcome = StaticFile::Outcome::found;
  result.path = std::move(path);
  result.file = std::move(file);
  result.size = static_cast<std::size_t>(info.st_size);
  result.modified = info.st_mtim.tv_sec;
  if (result.size <= max_kept_file_bytes) ReadAndKeep(result, info);
  return result;
}

std::shared_ptr<const std::string> StaticSite::Cached(const std::string& path,
                                                      const struct stat& now) const {
  std::shared_lock guard(kept_lock_);
  auto kept = kept_.find(path);
  if (kept == kept_.end() || !SameFile(kept->second.identity, now)) return nullptr;
  return kept->second.bytes;
}

void StaticSite::ReadAndKeep(StaticFile& result, const struct stat& info) const {
  auto bytes = std::make_shared<std::string>();
  // A file cut while being read stays with its descriptor; the answer reads
  // it again and fails as it always did.
  if (!ReadPiece(result.file.get(), 0, result.size, *bytes)) return;
  result.file = FileDescriptor();
  result.content = bytes;
  if (!Settled(info)) return;
  std::unique_lock guard(kept_lock_);
  auto kept = kept_.find(result.path);
  if (kept != kept_.end()) {  // the file changed since it was kept
    kept_bytes_ -= kept->second.bytes->size();
    kept->second = Kept{info, std::move(bytes)};
    kept_bytes_ += result.size;
    return;
  }
  if (kept_.size() >= max_kept_files || kept_bytes_ + result.size > max_kept_bytes) return;
  kept_.emplace(result.path, Kept{info, std::move(bytes)});
  kept_bytes_ += result.size;
}

bool ReadPiece(int file, std::size_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(file, out.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::string_view ContentTypeFor(std::string_view path) {
  struct Type {
    std::string_view suffix, type;
  };
  // The static pages are Windows-1252, as the extension's pages are.
  static constexpr Type types[] = {
      {".html", "text/html; charset=windows-1252"},
      {".htm", "text/html; charset=windows-1252"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".gif", "image/gif"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=windows-1252"},
  };
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& type : types) {
    if (name.size() > type.suffix.size() &&
        name.compare(name.size() - type.suffix.size(), type.suffix.size(), type.suffix) == 0)
      return type.type;
  }
  return "application/octet-stream";
}

std::string HttpDate(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  std::string copy(text);
  // IMF-fixdate, the obsolete RFC 850 form, and asctime's form.
  static constexpr const char* formats[] = {"%a, %d %b %Y %H:%M:%S GMT",
                                            "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"};
  for (const char* format : formats) {
    std::tm utc{};
    const char* end = strptime(copy.c_str(), format, &utc);
    if (end != nullptr && *end == '\0') return timegm(&utc);
  }
  return std::nullopt;
}

}  // namespace isapihost
