// Formatting and writing of access-log lines.
#include "host/access_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace isapihost {
namespace {

// Longest path or header value written to the log; a longer one is cut, so a
// hostile client cannot make one request fill the disk.
constexpr std::size_t max_logged_field_bytes = 2048;

// Lines gather in a buffer of this size between the flushes twice a second:
// at a hundred thousand requests a second the file is written a few hundred
// times a second rather than thousands of times, each write under the lock
// every network thread takes for its line.
constexpr std::size_t log_buffer_bytes = 256 * 1024;

// Opens DESTINATION for appending with the large buffer; null on failure.
std::FILE* OpenForAppending(const std::string& destination) {
  std::FILE* file = std::fopen(destination.c_str(), "a");
  if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, log_buffer_bytes);
  return file;
}

std::string_view WithoutQuery(std::string_view text) {
  auto cut = text.find_first_of("?#");
  return cut == std::string_view::npos ? text : text.substr(0, cut);
}

// Quotes, backslashes and bytes outside printable ASCII are written as \xHH,
// so a client cannot forge log lines or break the quoted fields.
void AppendEscaped(std::string& line, std::string_view text) {
  if (text.empty()) {
    line += '-';
    return;
  }
  if (text.size() > max_logged_field_bytes) text = text.substr(0, max_logged_field_bytes);
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char raw : text) {
    auto c = static_cast<unsigned char>(raw);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      line += "\\x";
      line += hex[c >> 4];
      line += hex[c & 0xF];
    } else {
      line += static_cast<char>(c);
    }
  }
}

// The time field, formatted once a second per thread.
const std::string& LogTime(std::time_t now) {
  thread_local std::time_t formatted = -1;
  thread_local std::string text;
  if (now != formatted) {
    formatted = now;
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    std::strftime(when, sizeof when, "[%d/%b/%Y:%H:%M:%S %z]", &local);
    text = when;
  }
  return text;
}

}  // namespace

std::string FormatAccessLine(const AccessRecord& record, std::time_t now) {
  const std::string& when = LogTime(now);

  std::string line;
  line.reserve(160);
  AppendEscaped(line, record.remote_address);
  line += " - - ";
  line += when;
  line += " \"";
  if (record.method.empty()) {
    line += '-';
  } else {
    AppendEscaped(line, record.method);
    line += ' ';
    AppendEscaped(line, WithoutQuery(record.target));
    line += record.http_version == 10 ? " HTTP/1.0" : " HTTP/1.1";
  }
  line += "\" ";
  line += std::to_string(record.status);
  line += ' ';
  line += record.body_bytes == 0 ? std::string("-") : std::to_string(record.body_bytes);
  line += " \"";
  AppendEscaped(line, WithoutQuery(record.referer));
  line += "\" \"";
  AppendEscaped(line, record.user_agent);
  line += '"';
  return line;
}

void AccessLog::FileClose::operator()(std::FILE* file) const noexcept {
  if (file != nullptr && file != stdout) std::fclose(file);
}

AccessLog::AccessLog(const std::string& destination) : destination_(destination) {
  if (destination == "-") {
    file_.reset(stdout);
  } else {
    file_.reset(OpenForAppending(destination));
    if (!file_)
      throw std::runtime_error("cannot open access log " + destination + ": " +
                               std::strerror(errno));
  }
}

void AccessLog::Write(const AccessRecord& record) {
  std::string line = FormatAccessLine(record, std::time(nullptr));
  line += '\n';
  std::lock_guard guard(lock_);
  // Our lock keeps lines whole; the stream's own would be a second one.
  fwrite_unlocked(line.data(), 1, line.size(), file_.get());
}

void AccessLog::Flush() {
  std::lock_guard guard(lock_);
  std::fflush(file_.get());
}

std::string AccessLog::Reopen() {
  if (destination_ == "-") return {};
  // Opened before the lock is taken: writers wait only for the swap.
  std::unique_ptr<std::FILE, FileClose> fresh(OpenForAppending(destination_));
  if (!fresh) return "cannot open access log " + destination_ + ": " + std::strerror(errno);
  std::lock_guard guard(lock_);
  std::fflush(file_.get());
  file_.swap(fresh);
  return {};  // the old file is closed as FRESH goes, after the lock
}

}  // namespace isapihost
