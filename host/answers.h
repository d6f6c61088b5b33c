// The answers the host writes itself (a static file, its 304, the start
// page's redirect, the health page, an error) and the extension's answer as
// it goes out, each as the bytes the connection sends. One writer makes the
// status line and the headers every answer of ours carries. Sending them is
// the connection's job (http_connection.cpp).
#pragma once

#include <boost/beast/http/status.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/static_files.h"

namespace isapihost {

struct Health;  // health_page.h

// An answer ready to go out.
struct Answer {
  std::string bytes;  // the head, then the body held in memory
  std::size_t head_bytes = 0;
  unsigned status = 0;
  bool keep_alive = false;
  FileDescriptor file;  // a large file whose pieces follow the bytes
  std::size_t file_bytes = 0;
};

// What an answer depends on in the request it answers.
struct AnswerTo {
  unsigned version = 11;      // 10 or 11
  bool keep_alive = false;    // the connection may carry another request after it
  bool head_request = false;  // HEAD: the head alone, whatever the status
};

// How the head speaks of the connection: as the version implies (HTTP/1.1
// keeps it unless told otherwise, HTTP/1.0 closes unless told otherwise), or
// "Connection: close" whatever the version.
enum class ConnectionLine { implied, always_close };

// The status line, Server and Date, and the Connection line; the rest of the
// head and its empty line are the caller's.
std::string AnswerHead(unsigned status, const AnswerTo& to,
                       ConnectionLine line = ConnectionLine::implied);

// The error page's look: a page of the site folder that the operator may
// change, with error_page_status where the status goes ("404 Not Found"), or
// a plain page of our own when the site has none.
class ErrorPage {
 public:
  // The file error_page_file of SITE_DIR; the plain page when it is absent or
  // SITE_DIR is empty. Read once, at start-up.
  static ErrorPage FromSite(const std::string& site_dir);
  ErrorPage();  // the plain page

  std::string Body(boost::beast::http::status status) const;

 private:
  explicit ErrorPage(std::string layout) : layout_(std::move(layout)) {}
  std::string layout_;
};

// Hidden, so the static site never serves it as a page of its own.
inline constexpr std::string_view error_page_file = ".fehlerseite.html";
inline constexpr std::string_view error_page_status = "{status}";

Answer ErrorAnswer(boost::beast::http::status status, const AnswerTo& to, const ErrorPage& page);

// The start page's redirect (302) to LOCATION.
Answer RedirectAnswer(std::string_view location, const AnswerTo& to);

// The health page; never cached, and its connection closes.
Answer HealthAnswer(const Health& health, const AnswerTo& to);

// The file TARGET names in SITE (null: no site), or 304 when it is not newer
// than IF_MODIFIED_SINCE, or the error answer when there is no such file.
Answer StaticAnswer(const StaticSite* site, std::string_view target,
                    std::optional<std::string_view> if_modified_since, const AnswerTo& to,
                    const ErrorPage& page);

// An extension's ANSWER, HEAD_BYTES of it its head, as the client gets it:
// cut to its head for HEAD, and with keep_alive_line added when TO keeps the
// connection and the answer frames itself (extension_answer.h); such a kept
// answer to an HTTP/1.1 request has its "HTTP/1.0" status line as "HTTP/1.1".
Answer ExtensionAnswer(std::string answer, std::size_t head_bytes, unsigned status,
                       const AnswerTo& to);

}  // namespace isapihost
