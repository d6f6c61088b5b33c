// The host's own answers, byte by byte, and the extension's on its way out.
#include "host/answers.h"

#include <boost/beast/http/status.hpp>

#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>

#include "host/extension_answer.h"
#include "host/health_page.h"

namespace isapihost {
namespace {

namespace http = boost::beast::http;

// Files up to this size are read whole and sent with their header in one
// write; larger ones are streamed by the connection in pieces.
constexpr std::size_t max_buffered_file_bytes = 256 * 1024;
// An error page is a few lines; a larger file is not one, and the plain page
// is used instead.
constexpr std::size_t max_error_page_bytes = 64 * 1024;

// The version the extension's status line speaks, and the one a kept answer
// to an HTTP/1.1 request speaks instead; of the same length, so the head's
// size stays as it is.
constexpr std::string_view extension_status_version = "HTTP/1.0 ";
constexpr std::string_view kept_status_version = "HTTP/1.1 ";
static_assert(extension_status_version.size() == kept_status_version.size());

constexpr std::string_view plain_error_page = "<HTML><BODY><H1>{status}</H1></BODY></HTML>\n";
static_assert(plain_error_page.find(error_page_status) != std::string_view::npos);

// The Date header, formatted once a second per network thread.
const std::string& CurrentHttpDate() {
  thread_local std::time_t formatted_at = 0;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != formatted_at) {
    formatted_at = now;
    text = HttpDate(now);
  }
  return text;
}

// Last-Modified of a file; the site's files share few dates, so the last one is kept.
const std::string& LastModified(std::time_t modified) {
  thread_local std::time_t formatted = -1;
  thread_local std::string text;
  if (modified != formatted) {
    formatted = modified;
    text = HttpDate(modified);
  }
  return text;
}

// An answer whose body, if any, is in BYTES after its head of HEAD_BYTES.
Answer InMemory(std::string bytes, std::size_t head_bytes, unsigned status, bool keep_alive) {
  Answer answer;
  answer.bytes = std::move(bytes);
  answer.head_bytes = head_bytes;
  answer.status = status;
  answer.keep_alive = keep_alive;
  return answer;
}

}  // namespace

std::string AnswerHead(unsigned status, const AnswerTo& to, ConnectionLine line) {
  std::string head = to.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  head += std::to_string(status);
  head += ' ';
  head += std::string_view(http::obsolete_reason(static_cast<http::status>(status)));
  head += "\r\nServer: isapihost\r\nDate: ";
  head += CurrentHttpDate();
  head += "\r\n";
  if (line == ConnectionLine::always_close) {
    head += "Connection: close\r\n";
  } else {
    if (to.version == 10 && to.keep_alive) head += "Connection: keep-alive\r\n";
    if (to.version != 10 && !to.keep_alive) head += "Connection: close\r\n";
  }
  return head;
}

ErrorPage::ErrorPage() : layout_(plain_error_page) {}

ErrorPage ErrorPage::FromSite(const std::string& site_dir) {
  if (site_dir.empty()) return ErrorPage();
  const std::string path = site_dir + "/" + std::string(error_page_file);
  std::ifstream in(path, std::ios::binary);
  if (!in) return ErrorPage();
  std::string layout;
  char piece[4096];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    layout.append(piece, static_cast<std::size_t>(in.gcount()));
    if (layout.size() > max_error_page_bytes) {
      std::cerr << "isapihost: " << path << " is larger than " << max_error_page_bytes
                << " bytes, no error page; the plain one is used\n";
      return ErrorPage();
    }
  }
  return ErrorPage(std::move(layout));
}

std::string ErrorPage::Body(http::status status) const {
  const std::string named = std::to_string(static_cast<unsigned>(status)) + " " +
                            std::string(http::obsolete_reason(status));
  std::string body;
  std::size_t from = 0;
  for (auto at = layout_.find(error_page_status); at != std::string::npos;
       at = layout_.find(error_page_status, from)) {
    body.append(layout_, from, at - from).append(named);
    from = at + error_page_status.size();
  }
  body.append(layout_, from);
  return body;
}

Answer ErrorAnswer(http::status status, const AnswerTo& to, const ErrorPage& page) {
  const unsigned code = static_cast<unsigned>(status);
  const std::string body = page.Body(status);
  std::string answer = AnswerHead(code, to);
  if (status == http::status::method_not_allowed) answer += "Allow: GET, HEAD\r\n";
  answer += "Content-Type: text/html; charset=windows-1252\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n";
  const std::size_t head_bytes = answer.size();
  // An answer to HEAD has no body, whatever its status.
  if (!to.head_request) answer += body;
  return InMemory(std::move(answer), head_bytes, code, to.keep_alive);
}

Answer RedirectAnswer(std::string_view location, const AnswerTo& to) {
  std::string head = AnswerHead(302, to);
  head += "Location: ";
  head += location;
  head += "\r\nContent-Length: 0\r\n\r\n";
  const std::size_t head_bytes = head.size();
  return InMemory(std::move(head), head_bytes, 302, to.keep_alive);
}

Answer HealthAnswer(const Health& health, const AnswerTo& to) {
  std::string head = AnswerHead(health.status, to, ConnectionLine::always_close);
  head += "Cache-Control: no-store\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
          std::to_string(health.text.size()) + "\r\n\r\n";
  const std::size_t head_bytes = head.size();
  if (!to.head_request) head += health.text;
  return InMemory(std::move(head), head_bytes, health.status, false);
}

Answer StaticAnswer(const StaticSite* site, std::string_view target,
                    std::optional<std::string_view> if_modified_since, const AnswerTo& to,
                    const ErrorPage& page) {
  if (site == nullptr) return ErrorAnswer(http::status::not_found, to, page);
  StaticFile file = site->Find(target);
  if (file.outcome == StaticFile::Outcome::bad_request) {
    AnswerTo closing = to;
    closing.keep_alive = false;
    return ErrorAnswer(http::status::bad_request, closing, page);
  }
  if (file.outcome == StaticFile::Outcome::not_found)
    return ErrorAnswer(http::status::not_found, to, page);

  if (if_modified_since) {
    auto when = ParseHttpDate(*if_modified_since);
    if (when && file.modified <= *when) {
      std::string head = AnswerHead(304, to);
      head += "Last-Modified: " + LastModified(file.modified) + "\r\n\r\n";
      const std::size_t head_bytes = head.size();
      return InMemory(std::move(head), head_bytes, 304, to.keep_alive);
    }
  }

  std::string head = AnswerHead(200, to);
  head += "Last-Modified: " + LastModified(file.modified) + "\r\nContent-Type: ";
  head += ContentTypeFor(file.path);
  head += "\r\nContent-Length: " + std::to_string(file.size) + "\r\n\r\n";
  const std::size_t head_bytes = head.size();
  if (to.head_request) return InMemory(std::move(head), head_bytes, 200, to.keep_alive);
  if (file.size > max_buffered_file_bytes) {
    // Large files follow their header piece by piece.
    Answer answer = InMemory(std::move(head), head_bytes, 200, to.keep_alive);
    answer.file = std::move(file.file);
    answer.file_bytes = file.size;
    return answer;
  }
  // Small files, the whole site, go out with their header in one write.
  if (file.content) {
    head += *file.content;
    return InMemory(std::move(head), head_bytes, 200, to.keep_alive);
  }
  std::string body;
  if (!ReadPiece(file.file.get(), 0, file.size, body)) {
    AnswerTo closing = to;
    closing.keep_alive = false;
    return ErrorAnswer(http::status::internal_server_error, closing, page);
  }
  head += body;
  return InMemory(std::move(head), head_bytes, 200, to.keep_alive);
}

Answer ExtensionAnswer(std::string answer, std::size_t head_bytes, unsigned status,
                       const AnswerTo& to) {
  // The extension answers HTTP/1.0: its answer ends with the connection,
  // unless the operator asked to keep it and the answer frames itself.
  bool keep_alive = false;
  if (to.keep_alive) {
    if (auto at = KeepAliveInsertionPoint(answer)) {
      std::string kept;
      kept.reserve(answer.size() + keep_alive_line.size());
      kept.append(answer, 0, *at).append(keep_alive_line).append(answer, *at);
      answer = std::move(kept);
      head_bytes += keep_alive_line.size();
      keep_alive = true;
      // A kept answer to an HTTP/1.1 request speaks HTTP/1.1, so that a proxy
      // (which keeps no connection after an HTTP/1.0 answer) keeps it too.
      if (to.version != 10 && answer.starts_with(extension_status_version))
        answer.replace(0, extension_status_version.size(), kept_status_version);
    }
  }
  if (to.head_request) answer.resize(head_bytes);
  return InMemory(std::move(answer), head_bytes, status, keep_alive);
}

}  // namespace isapihost
