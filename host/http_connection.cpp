// The steps of one client connection, each a do_x / on_x pair on its strand.
#include "host/http_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <iostream>

#include "host/health_page.h"

namespace isapihost {
namespace {

// Bytes asked of the socket while waiting for a request to begin; the parser
// reads the rest of the request with its own limits.
constexpr std::size_t first_read_bytes = 1024;
// Buffer an idle keep-alive connection may keep; above it the buffer shrinks,
// so a thousand idle connections cannot each hold a request body's worth.
constexpr std::size_t idle_buffer_bytes = 64 * 1024;
// After an error answer the client may still be sending; its bytes are read
// and dropped this long so that it sees the answer rather than a reset.
constexpr std::chrono::milliseconds linger_time{1000};
// Bytes dropped per read while lingering.
constexpr std::size_t linger_read_bytes = 4096;

constexpr std::string_view continue_line = "HTTP/1.1 100 Continue\r\n\r\n";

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

// Files up to this size are read whole and sent with their header in one
// write; larger ones are streamed in pieces.
constexpr std::size_t max_buffered_file_bytes = 256 * 1024;

// Status line and the headers every answer of ours carries. HTTP/1.1 keeps
// the connection unless told otherwise, HTTP/1.0 closes unless told otherwise.
std::string AnswerHead(unsigned status, unsigned version, bool keep_alive) {
  std::string head = version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  head += std::to_string(status);
  head += ' ';
  head += std::string_view(http::obsolete_reason(static_cast<http::status>(status)));
  head += "\r\nServer: isapihost\r\nDate: ";
  head += CurrentHttpDate();
  head += "\r\n";
  if (version == 10 && keep_alive) head += "Connection: keep-alive\r\n";
  if (version != 10 && !keep_alive) head += "Connection: close\r\n";
  return head;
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

bool IsParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// A post from another site carries that site's Origin; this site's own forms
// carry ours. No Origin at all (older clients, tools) is allowed.
bool IsCrossSitePost(const http::request<http::string_body>& request) {
  if (request.method() != http::verb::post) return false;
  auto origin = request.find(http::field::origin);
  if (origin == request.end()) return false;
  std::string_view host = request[http::field::host];
  if (host.empty()) return true;
  std::string_view value = origin->value();
  for (std::string_view scheme : {"http://", "https://"}) {
    if (value.size() == scheme.size() + host.size() && beast::iequals(value.substr(0, scheme.size()), scheme) &&
        beast::iequals(value.substr(scheme.size()), host))
      return false;
  }
  return true;
}

}  // namespace

HttpConnection::HttpConnection(tcp::socket&& socket, ServerState& state, bool refuse)
    : stream_(std::move(socket)), read_timer_(stream_.get_executor()), state_(state), refuse_(refuse) {
  beast::error_code ec;
  auto remote = stream_.socket().remote_endpoint(ec);
  remote_address_ = ec ? "-" : remote.address().to_string();
}

HttpConnection::~HttpConnection() noexcept {
  if (registry_id_ != 0) state_.connections.Remove(registry_id_);
}

void HttpConnection::Start() {
  if (!refuse_) registry_id_ = state_.connections.Add(shared_from_this());
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    if (self->refuse_) return self->send_error(http::status::service_unavailable, false);
    self->do_wait_for_request();
  });
}

void HttpConnection::StopSoon() {
  net::post(stream_.get_executor(), [self = shared_from_this()] {
    self->stop_requested_ = true;
    // Only a connection waiting for its next request is closed now; one with
    // a request in flight closes when its answer is out.
    if (self->phase_ == Phase::waiting) self->stream_.cancel();
  });
}

// --- reading -------------------------------------------------------------

void HttpConnection::do_wait_for_request() {
  phase_ = Phase::waiting;
  logged_ = false;
  if (stop_requested_) return do_close();
  parser_.emplace();
  if (buffer_.size() > 0) return do_read_header();  // the next request is here already
  // A large body grew the buffer; an idle connection gives that memory back.
  if (buffer_.capacity() > idle_buffer_bytes) buffer_.shrink_to_fit();
  // The first request gets the request timeout; later ones the keep-alive time.
  start_read_timer(first_request_ ? state_.options.request_timeout : state_.options.keepalive_timeout);
  stream_.async_read_some(buffer_.prepare(first_read_bytes),
                          beast::bind_front_handler(&HttpConnection::on_wait_for_request, shared_from_this()));
}

void HttpConnection::on_wait_for_request(beast::error_code ec, std::size_t bytes) {
  buffer_.commit(bytes);
  if (ec == net::error::eof || read_timed_out_ || ec == net::error::operation_aborted ||
      ec == net::error::connection_reset)
    return do_close();  // an idle connection ends quietly
  if (ec) return fail(ec, "wait for request");
  do_read_header();
}

void HttpConnection::do_read_header() {
  phase_ = Phase::reading;
  first_request_ = false;
  // Limits are set right before the read they bound.
  parser_->header_limit(static_cast<std::uint32_t>(state_.options.max_header_bytes));
  parser_->body_limit(state_.options.max_body_bytes);
  start_read_timer(state_.options.request_timeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          beast::bind_front_handler(&HttpConnection::on_read_header, shared_from_this()));
}

void HttpConnection::on_read_header(beast::error_code ec, std::size_t header_bytes) {
  if (ec) return on_read_error(ec);
  // The parser bounds what it buffers, but may let a header that arrived in
  // pieces run a little past the limit; the limit itself is checked here.
  if (header_bytes > state_.options.max_header_bytes)
    return send_error(http::status::request_header_fields_too_large, false);
  const auto& request = parser_->get();
  if (request.version() == 11 && beast::iequals(request[http::field::expect], "100-continue") &&
      !parser_->is_done())
    return do_continue();
  do_read_body();
}

// A client that asked may send its body only after hearing it is welcome.
void HttpConnection::do_continue() {
  net::async_write(stream_, net::buffer(continue_line.data(), continue_line.size()),
                   beast::bind_front_handler(&HttpConnection::on_continue, shared_from_this()));
}

void HttpConnection::on_continue(beast::error_code ec, std::size_t) {
  if (ec) return fail(ec, "write continue");
  do_read_body();
}

void HttpConnection::do_read_body() {
  if (parser_->is_done()) return handle_request();
  http::async_read(stream_, buffer_, *parser_,
                   beast::bind_front_handler(&HttpConnection::on_read_body, shared_from_this()));
}

void HttpConnection::on_read_body(beast::error_code ec, std::size_t) {
  if (ec) return on_read_error(ec);
  handle_request();
}

void HttpConnection::on_read_error(beast::error_code ec) {
  read_timer_.cancel();
  if (read_timed_out_) return send_error(http::status::request_timeout, false);
  if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof ||
      ec == net::error::connection_reset || ec == net::error::operation_aborted)
    return do_close();
  if (ec == http::error::header_limit) return send_error(http::status::request_header_fields_too_large, false);
  if (ec == http::error::body_limit) return send_error(http::status::payload_too_large, false);
  if (IsParseError(ec)) return send_error(http::status::bad_request, false);
  fail(ec, "read");
}

// The read deadline is our own timer rather than the stream's, because the
// stream closes the socket on expiry and a slow client should still hear 408.
void HttpConnection::start_read_timer(std::chrono::milliseconds timeout) {
  read_timed_out_ = false;
  read_timer_.expires_after(timeout);
  // An expiry already queued when the timer was re-armed belongs to an older read.
  std::uint64_t generation = ++read_timer_generation_;
  read_timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
    if (ec || generation != self->read_timer_generation_) return;  // the read finished in time
    self->read_timed_out_ = true;
    beast::error_code ignored;
    self->stream_.socket().cancel(ignored);
  });
}

// --- answering -----------------------------------------------------------

void HttpConnection::handle_request() {
  phase_ = Phase::busy;
  read_timer_.cancel();
  const auto& request = parser_->get();
  std::string_view target = request.target();
  std::string_view path = target.substr(0, target.find('?'));
  if (path == kHealthPath) return serve_health();
  if (const LoadedExtension* extension = state_.ExtensionFor(path)) {
    if (IsCrossSitePost(request)) return send_error(http::status::forbidden, false);
    return call_extension(*extension);
  }
  serve_static();
}

void HttpConnection::serve_static() {
  const auto& request = parser_->get();
  bool keep_alive = request.keep_alive() && !stop_requested_;
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return send_error(http::status::method_not_allowed, keep_alive);
  if (!state_.site) return send_error(http::status::not_found, keep_alive);
  StaticFile file = state_.site->Find(request.target());
  if (file.outcome == StaticFile::Outcome::bad_request) return send_error(http::status::bad_request, false);
  if (file.outcome == StaticFile::Outcome::not_found) return send_error(http::status::not_found, keep_alive);

  auto since = request.find(http::field::if_modified_since);
  if (since != request.end()) {
    auto when = ParseHttpDate(since->value());
    if (when && file.modified <= *when) {
      std::string head = AnswerHead(304, request.version(), keep_alive);
      head += "Last-Modified: " + LastModified(file.modified) + "\r\n\r\n";
      return do_write_bytes(std::move(head), {}, keep_alive, 304, 0);
    }
  }

  std::string head = AnswerHead(200, request.version(), keep_alive);
  head += "Last-Modified: " + LastModified(file.modified) + "\r\nContent-Type: ";
  head += ContentTypeFor(file.path);
  head += "\r\nContent-Length: " + std::to_string(file.size) + "\r\n\r\n";
  if (request.method() == http::verb::head) return do_write_bytes(std::move(head), {}, keep_alive, 200, 0);

  if (file.size <= max_buffered_file_bytes) {
    // Small files, the whole site, go out with their header in one write.
    std::string body(file.size, '\0');
    std::size_t got = 0;
    while (got < body.size()) {
      ssize_t n = ::pread(file.file.get(), body.data() + got, body.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return send_error(http::status::internal_server_error, false);
      got += static_cast<std::size_t>(n);
    }
    return do_write_bytes(std::move(head), std::move(body), keep_alive, 200, file.size);
  }

  beast::file file_handle;
  file_handle.native_handle(file.file.Release());
  http::file_body::value_type body;
  beast::error_code ec;
  body.reset(std::move(file_handle), ec);
  if (ec) return send_error(http::status::not_found, keep_alive);
  http::response<http::file_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                           std::make_tuple(http::status::ok, request.version())};
  response.set(http::field::server, "isapihost");
  response.set(http::field::date, CurrentHttpDate());
  response.set(http::field::last_modified, LastModified(file.modified));
  response.set(http::field::content_type, ContentTypeFor(file.path));
  response.content_length(file.size);
  response.keep_alive(keep_alive);
  do_write(std::move(response), file.size);
}

void HttpConnection::call_extension(const LoadedExtension& extension) {
  auto& request = parser_->get();
  std::string_view target = request.target();
  auto question = target.find('?');
  std::string_view path = target.substr(0, question);

  ExtensionRequest call_request;
  call_request.method = std::string(request.method_string());
  call_request.query = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  call_request.script_name = extension.url();
  call_request.path_info = std::string(path.substr(extension.url().size()));
  call_request.path_translated = state_.options.site_dir + call_request.path_info;
  call_request.content_type = std::string(request[http::field::content_type]);
  call_request.body = std::move(request.body());
  for (const auto& field : request)
    call_request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  std::string_view host = request[http::field::host];
  auto colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) host = host.substr(0, colon);
  call_request.server_name = std::string(host);
  call_request.server_port = std::to_string(state_.port);
  call_request.server_protocol = request.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  call_request.remote_address = remote_address_;

  // WriteClient sends straight from the worker thread; the socket must not block it.
  beast::error_code ec;
  stream_.socket().native_non_blocking(true, ec);
  if (ec) return fail(ec, "prepare socket");
  auto call = std::make_shared<ExtensionCall>(std::move(call_request), stream_.socket().native_handle(),
                                              state_.options.request_timeout);
  auto self = shared_from_this();
  int socket = stream_.socket().native_handle();
  bool queued = state_.workers.TryPost([self, call, &extension, socket] {
    call->Run(extension);
    // The answer is complete: the client hears so at once, without waiting
    // for the network thread to get round to closing the connection.
    if (call->bytes_written() > 0) ::shutdown(socket, SHUT_WR);
    net::post(self->stream_.get_executor(), [self, call] { self->on_extension_done(*call); });
  });
  if (!queued) send_error(http::status::service_unavailable, false);
}

void HttpConnection::on_extension_done(const ExtensionCall& call) {
  // The extension answers HTTP/1.0: its answer ends when the connection does.
  if (call.bytes_written() == 0 && !call.write_failed())
    return send_error(http::status::internal_server_error, false);
  log(call.status(), call.body_bytes());
  do_close();
}

template <class Body>
void HttpConnection::do_write(http::response<Body>&& response, std::size_t body_bytes) {
  log(static_cast<unsigned>(response.result_int()), body_bytes);
  bool keep_alive = response.keep_alive();
  auto message = std::make_shared<http::response<Body>>(std::move(response));
  response_ = message;
  stream_.expires_after(state_.options.request_timeout);
  http::async_write(stream_, *message,
                    beast::bind_front_handler(&HttpConnection::on_write, shared_from_this(), keep_alive));
}

void HttpConnection::on_write(bool keep_alive, beast::error_code ec, std::size_t) {
  response_.reset();
  if (ec == net::error::broken_pipe || ec == net::error::connection_reset) return do_close();
  if (ec) return fail(ec, "write");
  if (!keep_alive) return parser_ && parser_->is_done() ? do_close() : do_lingering_close();
  do_wait_for_request();
}

void HttpConnection::do_write_bytes(std::string head, std::string body, bool keep_alive, unsigned status,
                                    std::size_t body_bytes) {
  log(status, body_bytes);
  auto answer = std::make_shared<std::pair<std::string, std::string>>(std::move(head), std::move(body));
  response_ = answer;
  stream_.expires_after(state_.options.request_timeout);
  std::array<net::const_buffer, 2> buffers{net::buffer(answer->first), net::buffer(answer->second)};
  net::async_write(stream_, buffers,
                   beast::bind_front_handler(&HttpConnection::on_write, shared_from_this(), keep_alive));
}

void HttpConnection::send_error(http::status status, bool keep_alive) {
  phase_ = Phase::busy;
  read_timer_.cancel();
  keep_alive = keep_alive && !stop_requested_;
  unsigned code = static_cast<unsigned>(status);
  unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
  std::string body = "<HTML><BODY BGCOLOR=#000000 TEXT=#FFCE00><H1>" + std::to_string(code) + " " +
                     std::string(http::obsolete_reason(status)) + "</H1></BODY></HTML>\n";
  std::string head = AnswerHead(code, version, keep_alive);
  if (status == http::status::method_not_allowed) head += "Allow: GET, HEAD\r\n";
  head += "Content-Type: text/html; charset=windows-1252\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n";
  std::size_t body_bytes = body.size();
  do_write_bytes(std::move(head), std::move(body), keep_alive, code, body_bytes);
}

// --- closing -------------------------------------------------------------

void HttpConnection::do_close() {
  phase_ = Phase::closing;
  read_timer_.cancel();  // it holds the connection alive, and the slot with it
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream_.close();
}

void HttpConnection::do_lingering_close() {
  phase_ = Phase::closing;
  read_timer_.cancel();
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return do_close();
  buffer_.clear();
  stream_.expires_after(linger_time);
  stream_.async_read_some(buffer_.prepare(linger_read_bytes),
                          beast::bind_front_handler(&HttpConnection::on_linger, shared_from_this()));
}

void HttpConnection::on_linger(beast::error_code ec, std::size_t) {
  if (ec) return do_close();  // end of stream, timeout or reset: done either way
  buffer_.clear();
  stream_.async_read_some(buffer_.prepare(linger_read_bytes),
                          beast::bind_front_handler(&HttpConnection::on_linger, shared_from_this()));
}

void HttpConnection::fail(beast::error_code ec, const char* step) {
  // What failed and for whom, never what was sent.
  std::cerr << "isapihost: " << step << ": " << ec.message() << " (" << remote_address_ << ")\n";
  do_close();
}

void HttpConnection::log(unsigned status, std::size_t body_bytes) {
  if (logged_) return;
  logged_ = true;
  AccessRecord record;
  record.remote_address = remote_address_;
  record.status = status;
  record.body_bytes = body_bytes;
  if (parser_ && parser_->is_header_done()) {
    const auto& request = parser_->get();
    record.method = request.method_string();
    record.target = request.target();
    record.http_version = request.version();
    record.referer = request[http::field::referer];
    record.user_agent = request[http::field::user_agent];
  }
  state_.access_log.Write(record);
}

}  // namespace isapihost
