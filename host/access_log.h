// The access log in the Combined Log Format, one line per answered request.
// It records the path but never the query string, never a body, and of the
// headers only Referer (without its query string) and User-Agent.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace isapihost {

struct AccessRecord {
  std::string_view remote_address;
  std::string_view method;     // empty when the request line could not be read
  std::string_view target;     // the query string is cut off here
  unsigned http_version = 11;  // 10 or 11
  unsigned status = 0;
  std::size_t body_bytes = 0;
  std::string_view referer;  // the query string is cut off here
  std::string_view user_agent;
};

// The line written for one request, without its newline; "now" in local time.
std::string FormatAccessLine(const AccessRecord& record, std::time_t now);

class AccessLog {
 public:
  // "-" writes to stdout; otherwise FILE is opened for appending. Throws on failure.
  explicit AccessLog(const std::string& destination);
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void Write(const AccessRecord& record);
  // Lines are buffered for speed; the host flushes twice a second and at exit.
  void Flush();
  // Closes the file and opens its path anew, for log rotation: the rotator
  // renames the file and sends SIGHUP, the next line goes to a new file.
  // Returns an empty text, or why the new file cannot be opened (the old one
  // is kept then, so no line is lost). Nothing to do for stdout.
  std::string Reopen();

 private:
  struct FileClose {
    void operator()(std::FILE* file) const noexcept;
  };
  std::mutex lock_;  // one line at a time, lines never interleave; guards file_
  std::string destination_;
  std::unique_ptr<std::FILE, FileClose> file_;
};

}  // namespace isapihost
