// The steps of one client connection, each a do_x / on_x pair on its event loop's thread.
#include "host/http_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <iostream>

#include "host/extension_answer.h"
#include "host/forwarded.h"
#include "host/health_page.h"
#include "host/request_checks.h"
#include "host/send_progress.h"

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
// write; larger ones are streamed in pieces of file_piece_bytes.
constexpr std::size_t max_buffered_file_bytes = 256 * 1024;
constexpr std::size_t file_piece_bytes = 64 * 1024;
// An answer held in memory goes out in pieces of this size; every page of the
// site fits in one.
constexpr std::size_t memory_piece_bytes = 256 * 1024;
// How often a waiting answer looks at the client's progress, in parts of the
// send timeout: a client that stopped is cut between one and one and a
// quarter send timeouts after its last byte.
constexpr int send_checks_per_timeout = 4;

// SIZE bytes of the file from OFFSET into OUT; false when the file is shorter
// than it was (cut while being served) or cannot be read.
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

// Every line of the header NAME, joined as one list; an empty line stays an
// empty element, never nothing.
template <typename Name>
std::string JoinedLines(const http::request<http::string_body>& request, Name name) {
  std::string joined;
  auto [first, last] = request.equal_range(name);
  for (auto field = first; field != last; ++field) {
    if (field != first) joined += ',';
    joined += field->value();
    if (field->value().empty()) joined += ' ';
  }
  return joined;
}

// The version at the end of the request line in BYTES ("... HTTP/1.2\r\n"
// gives 1 and 2, with the offset of the minor digit); nullopt when the line is
// not complete or does not end in a well-formed version.
struct RequestLineVersion {
  char major, minor;
  std::size_t minor_at;
};
std::optional<RequestLineVersion> VersionOfRequestLine(std::string_view bytes) {
  auto end = bytes.find("\r\n");
  if (end == std::string_view::npos || end < 9) return std::nullopt;
  std::string_view version = bytes.substr(end - 9, 9);
  if (version.substr(0, 6) != " HTTP/" || version[6] < '0' || version[6] > '9' || version[7] != '.' ||
      version[8] < '0' || version[8] > '9')
    return std::nullopt;
  return RequestLineVersion{version[6], version[8], end - 1};
}

}  // namespace

HttpConnection::HttpConnection(tcp::socket&& socket, ServerState& state, bool refuse)
    : stream_(std::move(socket)),
      read_timer_(stream_.get_executor()),
      send_timer_(stream_.get_executor()),
      state_(state),
      refuse_(refuse),
      body_share_(state.request_bodies) {
  beast::error_code ec;
  auto remote = stream_.socket().remote_endpoint(ec);
  peer_address_ = ec ? "-" : remote.address().to_string();
  remote_address_ = peer_address_;
  peer_trusted_ = !ec && state_.options.trusted_proxies.Trusts(remote.address());
  // Writes that would wait return at once; see do_send.
  stream_.socket().non_blocking(true, ec);
  request_deadline_ = std::chrono::steady_clock::now() + state_.options.request_timeout;
  take_chunk_from_budget_ = [this](std::uint64_t size, std::string_view, beast::error_code& refused) {
    if (size > 0 && !body_share_.Grow(static_cast<std::size_t>(size))) refused = net::error::no_buffer_space;
  };
}

HttpConnection::~HttpConnection() noexcept {
  if (registry_id_ != 0) state_.connections.Remove(registry_id_);
}

void HttpConnection::Start() {
  if (!refuse_) {
    // A trusted proxy carries many clients; only the overall limit applies to it.
    registry_id_ = state_.connections.Add(
        shared_from_this(), peer_address_,
        peer_trusted_ ? state_.options.max_connections : state_.options.max_connections_per_client);
    refuse_ = registry_id_ == 0;  // this client holds its share of the slots already
  }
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

void HttpConnection::Cut() {
  net::post(stream_.get_executor(), [self = shared_from_this()] {
    self->stop_requested_ = true;
    self->do_close();
  });
}

// --- reading -------------------------------------------------------------

void HttpConnection::do_wait_for_request() {
  phase_ = Phase::waiting;
  logged_ = false;
  extension_ = nullptr;
  head_request_ = false;
  body_share_.Reset();
  if (stop_requested_ || must_close_) return do_close();
  parser_.emplace();
  // No stream deadline runs between requests; reads have their own timer.
  stream_.expires_never();
  if (buffer_.size() > 0) {  // the next request is here already
    if (!first_request_) request_deadline_ = std::chrono::steady_clock::now() + state_.options.request_timeout;
    return do_read_header();
  }
  // A large body grew the buffer; an idle connection gives that memory back.
  if (buffer_.capacity() > idle_buffer_bytes) buffer_.shrink_to_fit();
  // The first request counts from the connection's start; later ones may idle
  // for the keep-alive time before their first byte.
  start_read_timer(first_request_ ? request_deadline_
                                  : std::chrono::steady_clock::now() + state_.options.keepalive_timeout);
  stream_.async_read_some(buffer_.prepare(first_read_bytes),
                          beast::bind_front_handler(&HttpConnection::on_wait_for_request, shared_from_this()));
}

void HttpConnection::on_wait_for_request(beast::error_code ec, std::size_t bytes) {
  buffer_.commit(bytes);
  if (ec == net::error::eof || read_timed_out_ || ec == net::error::operation_aborted ||
      ec == net::error::connection_reset)
    return do_close();  // an idle connection ends quietly
  if (ec) return fail(ec, "wait for request");
  if (!first_request_) request_deadline_ = std::chrono::steady_clock::now() + state_.options.request_timeout;
  do_read_header();
}

void HttpConnection::do_read_header() {
  phase_ = Phase::reading;
  first_request_ = false;
  // Limits are set right before the read they bound.
  parser_->header_limit(static_cast<std::uint32_t>(state_.options.max_header_bytes));
  parser_->body_limit(state_.options.max_body_bytes);
  // A chunked body's size is known chunk by chunk; each is taken from the
  // budget for bodies in flight before it is read.
  parser_->on_chunk_header(take_chunk_from_budget_);
  start_read_timer(request_deadline_);
  http::async_read_header(stream_, buffer_, *parser_,
                          beast::bind_front_handler(&HttpConnection::on_read_header, shared_from_this()));
}

void HttpConnection::on_read_header(beast::error_code ec, std::size_t header_bytes) {
  if (ec == http::error::bad_version && retry_as_http11()) return;
  if (ec) return on_read_error(ec);
  // The parser bounds what it buffers, but may let a header that arrived in
  // pieces run a little past the limit; the limit itself is checked here.
  if (header_bytes > state_.options.max_header_bytes)
    return send_error(http::status::request_header_fields_too_large, false);
  if (auto refusal = refusal_before_body()) return send_error(*refusal, false);
  const auto& request = parser_->get();
  if (request.version() == 11 && beast::iequals(request[http::field::expect], "100-continue") &&
      !parser_->is_done())
    return do_continue();
  do_read_body();
}

// HTTP/1.2 and later minor versions are served as HTTP/1.1, which they must
// understand; the parser knows 1.0 and 1.1 only, so the request line is read
// again as 1.1. Another major version stays the parser's error.
bool HttpConnection::retry_as_http11() {
  auto data = buffer_.data();
  auto version = VersionOfRequestLine(std::string_view(static_cast<const char*>(data.data()), data.size()));
  if (!version || version->major != '1' || version->minor < '2') return false;
  static_cast<char*>(data.data())[version->minor_at] = '1';
  parser_.emplace();
  do_read_header();
  return true;
}

// The answers a request gets from its headers alone, at once and without
// reading (or inviting) its body; nullopt when it may go on.
std::optional<http::status> HttpConnection::refusal_before_body() {
  auto& request = parser_->get();
  head_request_ = request.method() == http::verb::head;

  // Framing first: with a doubtful body length nothing after it can be trusted.
  std::string codings = JoinedLines(request, http::field::transfer_encoding);
  Framing framing = codings.empty() ? Framing::plain : FramingOf(codings);
  if (framing == Framing::bad) return http::status::bad_request;
  if (framing == Framing::not_understood) return http::status::not_implemented;
  // An HTTP/1.0 recipient of a chunked body cannot know where it ended for sure.
  if (framing == Framing::chunked && request.version() == 10) must_close_ = true;

  auto [first_host, end_host] = request.equal_range(http::field::host);
  std::size_t hosts = static_cast<std::size_t>(std::distance(first_host, end_host));
  if (hosts > 1 || (hosts == 0 && request.version() == 11)) return http::status::bad_request;
  if (hosts == 1 && !IsValidHost(first_host->value())) return http::status::bad_request;
  // An absolute-form target names the host itself, in place of the Host header.
  if (auto absolute = SplitAbsoluteTarget(request.target())) {
    request.set(http::field::host, absolute->host);
    request.target(absolute->target);
  } else if (request.target().empty() || request.target().front() != '/') {
    if (!(request.method() == http::verb::options && request.target() == "*")) return http::status::bad_request;
  }

  take_forwarded();
  std::string_view target = request.target();
  std::string_view path = target.substr(0, target.find('?'));
  extension_ = state_.ExtensionFor(path);
  if (extension_ == nullptr) {
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return http::status::method_not_allowed;
  } else {
    if (auto refusal = refusal_for_extension()) return refusal;
  }

  // The body's memory is taken from the shared budget before a byte of it is read.
  if (auto length = parser_->content_length(); length && *length > 0 && !parser_->is_done()) {
    if (!body_share_.Grow(static_cast<std::size_t>(*length))) return http::status::service_unavailable;
  }
  return std::nullopt;
}

// Who the client is and what it addressed: the peer and the Host, or what a
// trusted proxy in front says about them.
void HttpConnection::take_forwarded() {
  const auto& request = parser_->get();
  remote_address_ = peer_address_;
  scheme_ = "http";
  public_host_ = std::string(request[http::field::host]);
  port_known_ = true;
  if (!peer_trusted_) return;
  // Without the header the proxy itself asks (a health check on its machine).
  if (request.find("X-Forwarded-For") != request.end())
    remote_address_ = ForwardedClient(JoinedLines(request, "X-Forwarded-For"), state_.options.trusted_proxies);
  if (auto proto = request.find("X-Forwarded-Proto"); proto != request.end()) {
    std::string_view value = FirstForwarded(proto->value());
    if (beast::iequals(value, "https")) scheme_ = "https";
  }
  // The host the client addressed, as the proxy says, replaces the Host the
  // proxy chose; either is checked against the names served here.
  if (auto forwarded_host = request.find("X-Forwarded-Host"); forwarded_host != request.end()) {
    std::string_view value = FirstForwarded(forwarded_host->value());
    if (!value.empty()) public_host_ = std::string(value);
  }
  // "Host $host" loses the port; X-Forwarded-Port may bring it back.
  if (!HasPort(public_host_)) {
    auto port = request.find("X-Forwarded-Port");
    std::string_view value = port == request.end() ? std::string_view() : FirstForwarded(port->value());
    if (IsValidPort(value))
      public_host_ += ":" + std::string(value);
    else
      port_known_ = false;
  }
}

// What only an extension request is refused for: a Host no site is served
// under (a DNS-rebinding page), whoever passed it on, or a request that
// another site sent. The host cannot tell an extension's reading requests
// from the ones that change something (a GET logs in or out), so every
// method is checked alike.
std::optional<http::status> HttpConnection::refusal_for_extension() {
  const auto& request = parser_->get();
  // A client without Host (HTTP/1.0) is no browser.
  if (!public_host_.empty() && !state_.served_names.Serves(public_host_)) {
    std::cerr << "isapihost: refused a request for the extension from " << remote_address_ << ": "
              << NotServedReason(public_host_) << "\n";
    return http::status::misdirected_request;
  }
  auto origin = request.find(http::field::origin);
  auto referer = request.find(http::field::referer);
  auto fetch_site = request.find("Sec-Fetch-Site");
  if (origin == request.end() && referer == request.end() && fetch_site == request.end())
    return std::nullopt;  // names no site: a command-line client, a bookmark
  const std::string own = OwnOrigin(scheme_, public_host_);
  CrossSiteCheck check;
  check.own = own;
  check.port_known = port_known_;
  if (origin != request.end()) check.origin = origin->value();
  if (referer != request.end()) check.referer = referer->value();
  if (fetch_site != request.end()) check.sec_fetch_site = fetch_site->value();
  std::string reason = CrossSiteReason(check);
  if (reason.empty()) return std::nullopt;
  std::cerr << "isapihost: refused a cross-site " << request.method_string() << " from " << remote_address_ << ": "
            << reason << "\n";
  return http::status::forbidden;
}

// A client that asked may send its body only after hearing it is welcome.
void HttpConnection::do_continue() {
  stream_.expires_after(state_.options.send_timeout);
  net::async_write(stream_, net::buffer(continue_line.data(), continue_line.size()),
                   beast::bind_front_handler(&HttpConnection::on_continue, shared_from_this()));
}

void HttpConnection::on_continue(beast::error_code ec, std::size_t bytes) {
  bytes_written_ += bytes;
  if (ec) return fail(ec, "write continue");
  stream_.expires_never();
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
  if (ec == net::error::no_buffer_space) return send_error(http::status::service_unavailable, false);
  if (ec == http::error::bad_version) {
    auto data = buffer_.data();
    auto version = VersionOfRequestLine(std::string_view(static_cast<const char*>(data.data()), data.size()));
    if (version && version->major != '1') return send_error(http::status::http_version_not_supported, false);
  }
  if (IsParseError(ec)) return send_error(http::status::bad_request, false);
  fail(ec, "read");
}

// The read deadline is our own timer rather than the stream's, because the
// stream closes the socket on expiry and a slow client should still hear 408.
void HttpConnection::start_read_timer(std::chrono::steady_clock::time_point deadline) {
  read_timed_out_ = false;
  read_timer_.expires_at(deadline);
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
  if (extension_ != nullptr) return call_extension(*extension_);
  std::string_view target = parser_->get().target();
  if (target.substr(0, target.find('?')) == kHealthPath) return serve_health();
  serve_static();
}

void HttpConnection::serve_static() {
  const auto& request = parser_->get();
  bool keep_alive = request.keep_alive() && !stop_requested_;
  std::string_view target = request.target();
  if (!state_.options.start_page.empty() && target.substr(0, target.find('?')) == "/") {
    // The site's address alone leads to its start page.
    std::string head = AnswerHead(302, request.version(), keep_alive);
    head += "Location: " + state_.options.start_page + "\r\nContent-Length: 0\r\n\r\n";
    std::size_t head_bytes = head.size();
    return do_send(std::move(head), head_bytes, 302, keep_alive);
  }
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
      std::size_t head_bytes = head.size();
      return do_send(std::move(head), head_bytes, 304, keep_alive);
    }
  }

  std::string head = AnswerHead(200, request.version(), keep_alive);
  head += "Last-Modified: " + LastModified(file.modified) + "\r\nContent-Type: ";
  head += ContentTypeFor(file.path);
  head += "\r\nContent-Length: " + std::to_string(file.size) + "\r\n\r\n";
  std::size_t head_bytes = head.size();
  if (head_request_) return do_send(std::move(head), head_bytes, 200, keep_alive);

  if (file.size > max_buffered_file_bytes) {
    // Large files follow their header piece by piece.
    out_.file = std::move(file.file);
    out_.file_bytes = file.size;
    return do_send(std::move(head), head_bytes, 200, keep_alive);
  }
  // Small files, the whole site, go out with their header in one write.
  std::string body;
  if (!ReadPiece(file.file.get(), 0, file.size, body)) return send_error(http::status::internal_server_error, false);
  head += body;
  do_send(std::move(head), head_bytes, 200, keep_alive);
}

void HttpConnection::call_extension(const LoadedExtension& extension) {
  auto& request = parser_->get();
  std::string_view target = request.target();
  auto question = target.find('?');
  std::string_view path = target.substr(0, question);

  ExtensionRequest call_request;
  // HEAD gets the head of the answer GET would get.
  call_request.method = head_request_ ? "GET" : std::string(request.method_string());
  call_request.query = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  call_request.script_name = extension.url();
  call_request.path_info = std::string(path.substr(extension.url().size()));
  call_request.path_translated = state_.options.site_dir + call_request.path_info;
  call_request.content_type = std::string(request[http::field::content_type]);
  call_request.body = std::move(request.body());
  for (const auto& field : request)
    call_request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  std::string_view host = public_host_;
  auto colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) host = host.substr(0, colon);
  call_request.server_name = std::string(host);
  call_request.server_port = std::to_string(state_.port);
  call_request.server_protocol = request.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  call_request.remote_address = remote_address_;
  call_request.https = scheme_ == "https";

  auto call = std::make_shared<ExtensionCall>(std::move(call_request), state_.answers);
  auto self = shared_from_this();
  bool queued = state_.workers.TryPost([self, call, &extension] {
    call->Run(extension);
    net::post(self->stream_.get_executor(), [self, call] { self->on_extension_done(*call); });
  });
  if (!queued) send_error(http::status::service_unavailable, false);
}

void HttpConnection::on_extension_done(ExtensionCall& call) {
  body_share_.Reset();
  if (phase_ == Phase::closing) return;  // cut at the shutdown deadline
  if (call.over_budget()) return send_error(http::status::service_unavailable, false);
  if (call.answer().empty()) return send_error(http::status::internal_server_error, false);
  unsigned status = call.status();
  std::size_t head_bytes = call.head_bytes();
  std::string answer = call.TakeAnswer();
  // The extension answers HTTP/1.0: its answer ends with the connection,
  // unless the operator asked to keep it and the answer frames itself.
  bool keep_alive = false;
  if (state_.options.extension_keep_alive && parser_->get().keep_alive() && !stop_requested_ && !must_close_) {
    if (auto at = KeepAliveInsertionPoint(answer)) {
      std::string kept;
      kept.reserve(answer.size() + kKeepAliveLine.size());
      kept.append(answer, 0, *at).append(kKeepAliveLine).append(answer, *at);
      answer = std::move(kept);
      head_bytes += kKeepAliveLine.size();
      keep_alive = true;
    }
  }
  if (head_request_) answer.resize(head_bytes);
  out_.share = call.TakeShare();
  do_send(std::move(answer), head_bytes, status, keep_alive);
}

// --- sending -------------------------------------------------------------

void HttpConnection::do_send(std::string bytes, std::size_t head_bytes, unsigned status, bool keep_alive) {
  phase_ = Phase::busy;
  out_.bytes = std::move(bytes);
  out_.head_bytes = head_bytes;
  out_.sent = 0;
  out_.file_sent = 0;
  out_.status = status;
  // Bytes of a body we did not read would be taken for the next request.
  out_.keep_alive = keep_alive && !must_close_ && parser_ && parser_->is_done();
  // Most answers fit in the socket's send buffer: they go out at once, without
  // a timer armed and a handler queued; what does not fit follows piece by piece.
  beast::error_code ec;
  std::size_t written = stream_.socket().write_some(net::buffer(out_.bytes), ec);
  if (ec == net::error::would_block || ec == net::error::try_again) {
    ec = {};
    written = 0;
  }
  if (ec) return on_send_piece(ec, 0);
  out_.sent = written;
  bytes_written_ += written;
  if (out_.sent == out_.bytes.size() && out_.file_bytes == 0) return on_sent();
  start_send_watch();
  do_send_piece();
}

void HttpConnection::do_send_piece() {
  if (out_.sent < out_.bytes.size()) {
    std::size_t size = std::min(memory_piece_bytes, out_.bytes.size() - out_.sent);
    return stream_.async_write_some(net::buffer(out_.bytes.data() + out_.sent, size),
                                    beast::bind_front_handler(&HttpConnection::on_send_piece, shared_from_this()));
  }
  std::size_t size = std::min(file_piece_bytes, out_.file_bytes - out_.file_sent);
  if (!ReadPiece(out_.file.get(), out_.file_sent, size, out_.piece)) {
    log(out_.status, sent_body_bytes());
    return do_close();
  }
  net::async_write(stream_, net::buffer(out_.piece),
                   beast::bind_front_handler(&HttpConnection::on_send_piece, shared_from_this()));
}

void HttpConnection::on_send_piece(beast::error_code ec, std::size_t bytes) {
  bytes_written_ += bytes;
  if (out_.sent < out_.bytes.size())
    out_.sent += bytes;
  else
    out_.file_sent += bytes;
  if (ec) {
    stop_send_watch();
    log(out_.status, sent_body_bytes());
    if (ec == net::error::broken_pipe || ec == net::error::connection_reset || ec == beast::error::timeout ||
        ec == net::error::operation_aborted)
      return do_close();
    return fail(ec, "write");
  }
  if (out_.sent < out_.bytes.size() || out_.file_sent < out_.file_bytes) return do_send_piece();
  on_sent();
}

// The send deadline is about progress, not about any one write: a write may
// wait long for room while a slow client takes bytes all along, so the watch
// looks at what the client has acknowledged. A download that keeps moving is
// never cut; one that stops is, after the send timeout.
void HttpConnection::start_send_watch() {
  bytes_taken_ = BytesTakenByPeer(stream_.socket().native_handle(), bytes_written_);
  taken_at_ = std::chrono::steady_clock::now();
  arm_send_watch();
}

void HttpConnection::arm_send_watch() {
  send_timer_.expires_after(std::max(state_.options.send_timeout / send_checks_per_timeout, Milliseconds(1)));
  // An expiry already queued when the watch was stopped belongs to an older answer.
  std::uint64_t generation = ++send_timer_generation_;
  send_timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
    if (ec || generation != self->send_timer_generation_) return;
    self->on_send_watch();
  });
}

void HttpConnection::on_send_watch() {
  auto now = std::chrono::steady_clock::now();
  std::uint64_t taken = BytesTakenByPeer(stream_.socket().native_handle(), bytes_written_);
  if (taken != bytes_taken_) {
    bytes_taken_ = taken;
    taken_at_ = now;
  }
  if (now - taken_at_ >= state_.options.send_timeout) {
    // The write in flight ends with operation_aborted and logs what went out.
    beast::error_code ignored;
    stream_.socket().cancel(ignored);
  }
  // Watching goes on until that write has ended: one that finished just
  // before the cut has queued the next piece, and the cut comes again.
  arm_send_watch();
}

void HttpConnection::stop_send_watch() {
  ++send_timer_generation_;
  send_timer_.cancel();
}

// What the access log records: the body bytes that went out, not the ones meant to.
std::size_t HttpConnection::sent_body_bytes() const {
  return out_.sent - std::min(out_.head_bytes, out_.sent) + out_.file_sent;
}

void HttpConnection::on_sent() {
  stop_send_watch();
  log(out_.status, sent_body_bytes());
  bool keep_alive = out_.keep_alive;
  out_ = Outgoing{};  // the answer's memory goes back now, not when the connection closes
  if (!keep_alive) return parser_ && parser_->is_done() ? do_close() : do_lingering_close();
  do_wait_for_request();
}

void HttpConnection::send_error(http::status status, bool keep_alive) {
  phase_ = Phase::busy;
  read_timer_.cancel();
  keep_alive = keep_alive && !stop_requested_;
  unsigned code = static_cast<unsigned>(status);
  unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
  std::string body = "<HTML><BODY BGCOLOR=#000000 TEXT=#FFCE00><H1>" + std::to_string(code) + " " +
                     std::string(http::obsolete_reason(status)) + "</H1></BODY></HTML>\n";
  std::string answer = AnswerHead(code, version, keep_alive);
  if (status == http::status::method_not_allowed) answer += "Allow: GET, HEAD\r\n";
  answer += "Content-Type: text/html; charset=windows-1252\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n";
  std::size_t head_bytes = answer.size();
  // An answer to HEAD has no body, whatever its status.
  if (!head_request_) answer += body;
  do_send(std::move(answer), head_bytes, code, keep_alive);
}

// --- closing -------------------------------------------------------------

void HttpConnection::do_close() {
  phase_ = Phase::closing;
  read_timer_.cancel();  // it holds the connection alive, and the slot with it
  stop_send_watch();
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
  buffer_.shrink_to_fit();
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
