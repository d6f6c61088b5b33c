// The steps of one client connection, each a do_x / on_x pair on its event loop's thread.
#include "host/http_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>

#include <unistd.h>

#include <iostream>

#include "host/health_page.h"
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

// A large file goes out in pieces of this size.
constexpr std::size_t file_piece_bytes = 64 * 1024;
// An answer held in memory goes out in pieces of this size; every page of the
// site fits in one.
constexpr std::size_t memory_piece_bytes = 256 * 1024;
// How often a waiting answer looks at the client's progress, in parts of the
// send timeout: a client that stopped is cut between one and one and a
// quarter send timeouts after its last byte.
constexpr int send_checks_per_timeout = 4;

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
  client_.remote_address = peer_address_;
  peer_trusted_ = !ec && state_.options.trusted_proxies.Trusts(remote.address());
  // Writes that would wait return at once; see do_send.
  stream_.socket().non_blocking(true, ec);
  request_deadline_ = std::chrono::steady_clock::now() + state_.options.request_timeout;
  take_chunk_from_budget_ = [this](std::uint64_t size, std::string_view,
                                   beast::error_code& refused) {
    if (size > 0 && !body_share_.Grow(static_cast<std::size_t>(size)))
      refused = net::error::no_buffer_space;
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
  route_ = Route{};
  head_request_ = false;
  body_share_.Reset();
  if (stop_requested_ || must_close_) return do_close();
  parser_.emplace();
  // No stream deadline runs between requests; reads have their own timer.
  stream_.expires_never();
  if (buffer_.size() > 0) {  // the next request is here already
    if (!first_request_)
      request_deadline_ = std::chrono::steady_clock::now() + state_.options.request_timeout;
    return do_read_header();
  }
  // A large body grew the buffer; an idle connection gives that memory back.
  if (buffer_.capacity() > idle_buffer_bytes) buffer_.shrink_to_fit();
  // The first request counts from the connection's start; later ones may idle
  // for the keep-alive time before their first byte.
  start_read_timer(first_request_
                       ? request_deadline_
                       : std::chrono::steady_clock::now() + state_.options.keepalive_timeout);
  stream_.async_read_some(
      buffer_.prepare(first_read_bytes),
      beast::bind_front_handler(&HttpConnection::on_wait_for_request, shared_from_this()));
}

void HttpConnection::on_wait_for_request(beast::error_code ec, std::size_t bytes) {
  buffer_.commit(bytes);
  if (ec == net::error::eof || read_timed_out_ || ec == net::error::operation_aborted ||
      ec == net::error::connection_reset)
    return do_close();  // an idle connection ends quietly
  if (ec) return fail(ec, "wait for request");
  if (!first_request_)
    request_deadline_ = std::chrono::steady_clock::now() + state_.options.request_timeout;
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
  http::async_read_header(
      stream_, buffer_, *parser_,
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
  auto version =
      VersionOfRequestLine(std::string_view(static_cast<const char*>(data.data()), data.size()));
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
  const PolicyContext context{.peer_address = peer_address_,
                              .peer_trusted = peer_trusted_,
                              .trusted_proxies = state_.options.trusted_proxies,
                              .served_names = state_.served_names,
                              .extensions = state_.options.extensions,
                              .start_page = state_.options.start_page};
  Decision decision = DecideRequest(request.base(), context);
  if (decision.must_close) must_close_ = true;
  if (decision.absolute) {
    request.set(http::field::host, decision.absolute->host);
    request.target(decision.absolute->target);
  }
  // A request refused before its forwarded headers were read is the peer's,
  // whatever the connection's previous request came from.
  if (decision.client) {
    client_ = std::move(*decision.client);
  } else {
    client_ = Client{};
    client_.remote_address = peer_address_;
  }
  if (auto* refusal = std::get_if<Refusal>(&decision.outcome)) {
    if (refusal->error_log) std::cerr << "isapihost: " << *refusal->error_log << "\n";
    return refusal->status;
  }
  route_ = std::get<Route>(decision.outcome);

  // The body's memory is taken from the shared budget before a byte of it is read.
  if (auto length = parser_->content_length(); length && *length > 0 && !parser_->is_done()) {
    if (!body_share_.Grow(static_cast<std::size_t>(*length)))
      return http::status::service_unavailable;
  }
  return std::nullopt;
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
  stop_read_timer();
  if (read_timed_out_) return send_error(http::status::request_timeout, false);
  if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == net::error::eof || ec == net::error::connection_reset ||
      ec == net::error::operation_aborted)
    return do_close();
  auto data = buffer_.data();
  if (auto status = StatusForReadError(
          ec, std::string_view(static_cast<const char*>(data.data()), data.size())))
    return send_error(*status, false);
  fail(ec, "read");
}

// The read deadline is our own timer rather than the stream's, because the
// stream closes the socket on expiry and a slow client should still hear 408.
// A keep-alive client's requests each move the deadline; moving the timer
// with them would cost a system call and a cancelled wait per request, so
// the timer is moved only when it would ring too late. One that rings early
// finds the deadline moved, or no read timed at all, and waits on or stops.
void HttpConnection::start_read_timer(std::chrono::steady_clock::time_point deadline) {
  read_timed_out_ = false;
  read_deadline_ = deadline;
  read_timed_ = true;
  if (read_timer_waiting_ && read_timer_.expiry() <= deadline) return;
  arm_read_timer();
}

void HttpConnection::arm_read_timer() {
  read_timer_.expires_at(read_deadline_);
  // The wait this one replaces ends as cancelled; it belongs to an older arming.
  std::uint64_t generation = ++read_timer_generation_;
  read_timer_waiting_ = true;
  read_timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
    if (generation != self->read_timer_generation_) return;
    self->read_timer_waiting_ = false;
    if (ec) return;  // cancelled as the connection closes
    self->on_read_timer();
  });
}

void HttpConnection::on_read_timer() {
  if (!read_timed_) return;  // no read is timed now; the next one arms the timer again
  if (std::chrono::steady_clock::now() < read_deadline_) return arm_read_timer();
  read_timed_out_ = true;
  beast::error_code ignored;
  stream_.socket().cancel(ignored);
}

// The read in time: the timer, if it rings, finds nothing to time.
void HttpConnection::stop_read_timer() { read_timed_ = false; }

// --- answering -----------------------------------------------------------

void HttpConnection::handle_request() {
  phase_ = Phase::busy;
  stop_read_timer();
  const auto& request = parser_->get();
  const AnswerTo to{.version = request.version(),
                    .keep_alive = request.keep_alive() && !stop_requested_,
                    .head_request = head_request_};
  switch (route_.kind) {
    case Route::Kind::extension: return call_extension(*state_.extensions[route_.extension]);
    case Route::Kind::health: return do_send(HealthAnswer(CheckHealth(state_), to));
    case Route::Kind::redirect: return do_send(RedirectAnswer(state_.options.start_page, to));
    case Route::Kind::static_file: break;
  }
  auto since = request.find(http::field::if_modified_since);
  do_send(StaticAnswer(
      state_.site.get(), request.target(),
      since == request.end() ? std::nullopt : std::optional<std::string_view>(since->value()), to,
      state_.error_page));
}

void HttpConnection::call_extension(const LoadedExtension& extension) {
  ExtensionRequest call_request =
      ExtensionRequestFor(parser_->get(), head_request_, client_, extension.url(),
                          state_.options.site_dir, state_.port);
  auto call = std::make_shared<ExtensionCall>(std::move(call_request), state_.answers);
  // A call that waits on nothing (an SQLite page) takes less time than the
  // hand-off to a worker and back: it runs here, and its answer goes out at once.
  if (!call->MayWait(extension)) {
    call->Run(extension);
    return on_extension_done(*call);
  }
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
  // The extension answers HTTP/1.0: its answer ends with the connection,
  // unless the operator asked to keep it and the answer frames itself.
  const AnswerTo to{.version = parser_->get().version(),
                    .keep_alive = state_.options.extension_keep_alive &&
                                  parser_->get().keep_alive() && !stop_requested_ && !must_close_,
                    .head_request = head_request_};
  const unsigned status = call.status();
  const std::size_t head_bytes = call.head_bytes();
  out_.share = call.TakeShare();
  do_send(ExtensionAnswer(call.TakeAnswer(), head_bytes, status, to));
}

// --- sending -------------------------------------------------------------

void HttpConnection::do_send(Answer answer) {
  phase_ = Phase::busy;
  out_.answer = std::move(answer);
  out_.sent = 0;
  out_.file_sent = 0;
  // Bytes of a body we did not read would be taken for the next request.
  out_.answer.keep_alive = out_.answer.keep_alive && !must_close_ && parser_ && parser_->is_done();
  // Most answers fit in the socket's send buffer: they go out at once, without
  // a timer armed and a handler queued; what does not fit follows piece by piece.
  beast::error_code ec;
  std::size_t written = stream_.socket().write_some(net::buffer(out_.answer.bytes), ec);
  if (ec == net::error::would_block || ec == net::error::try_again) {
    ec = {};
    written = 0;
  }
  if (ec) return on_send_piece(ec, 0);
  out_.sent = written;
  bytes_written_ += written;
  if (out_.sent == out_.answer.bytes.size() && out_.answer.file_bytes == 0) return on_sent();
  start_send_watch();
  do_send_piece();
}

void HttpConnection::do_send_piece() {
  if (out_.sent < out_.answer.bytes.size()) {
    std::size_t size = std::min(memory_piece_bytes, out_.answer.bytes.size() - out_.sent);
    return stream_.async_write_some(
        net::buffer(out_.answer.bytes.data() + out_.sent, size),
        beast::bind_front_handler(&HttpConnection::on_send_piece, shared_from_this()));
  }
  std::size_t size = std::min(file_piece_bytes, out_.answer.file_bytes - out_.file_sent);
  if (!ReadPiece(out_.answer.file.get(), out_.file_sent, size, out_.piece)) {
    log(out_.answer.status, sent_body_bytes());
    return do_close();
  }
  net::async_write(stream_, net::buffer(out_.piece),
                   beast::bind_front_handler(&HttpConnection::on_send_piece, shared_from_this()));
}

void HttpConnection::on_send_piece(beast::error_code ec, std::size_t bytes) {
  bytes_written_ += bytes;
  if (out_.sent < out_.answer.bytes.size()) out_.sent += bytes;
  else out_.file_sent += bytes;
  if (ec) {
    stop_send_watch();
    log(out_.answer.status, sent_body_bytes());
    if (ec == net::error::broken_pipe || ec == net::error::connection_reset ||
        ec == beast::error::timeout || ec == net::error::operation_aborted)
      return do_close();
    return fail(ec, "write");
  }
  if (out_.sent < out_.answer.bytes.size() || out_.file_sent < out_.answer.file_bytes)
    return do_send_piece();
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
  send_timer_.expires_after(
      std::max(state_.options.send_timeout / send_checks_per_timeout, Milliseconds(1)));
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
  return out_.sent - std::min(out_.answer.head_bytes, out_.sent) + out_.file_sent;
}

void HttpConnection::on_sent() {
  stop_send_watch();
  log(out_.answer.status, sent_body_bytes());
  bool keep_alive = out_.answer.keep_alive;
  out_ = Outgoing{};  // the answer's memory goes back now, not when the connection closes
  if (!keep_alive) return parser_ && parser_->is_done() ? do_close() : do_lingering_close();
  do_wait_for_request();
}

void HttpConnection::send_error(http::status status, bool keep_alive) {
  phase_ = Phase::busy;
  stop_read_timer();
  const AnswerTo to{
      .version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11u,
      .keep_alive = keep_alive && !stop_requested_,
      .head_request = head_request_};
  do_send(ErrorAnswer(status, to, state_.error_page));
}

// --- closing -------------------------------------------------------------

void HttpConnection::do_close() {
  phase_ = Phase::closing;
  stop_read_timer();
  read_timer_.cancel();  // it holds the connection alive, and the slot with it
  stop_send_watch();
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream_.close();
}

void HttpConnection::do_lingering_close() {
  phase_ = Phase::closing;
  stop_read_timer();
  read_timer_.cancel();
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return do_close();
  buffer_.clear();
  buffer_.shrink_to_fit();
  stream_.expires_after(linger_time);
  stream_.async_read_some(
      buffer_.prepare(linger_read_bytes),
      beast::bind_front_handler(&HttpConnection::on_linger, shared_from_this()));
}

void HttpConnection::on_linger(beast::error_code ec, std::size_t) {
  if (ec) return do_close();  // end of stream, timeout or reset: done either way
  buffer_.clear();
  stream_.async_read_some(
      buffer_.prepare(linger_read_bytes),
      beast::bind_front_handler(&HttpConnection::on_linger, shared_from_this()));
}

void HttpConnection::fail(beast::error_code ec, const char* step) {
  // What failed and for whom, never what was sent.
  std::cerr << "isapihost: " << step << ": " << ec.message() << " (" << client_.remote_address
            << ")\n";
  do_close();
}

void HttpConnection::log(unsigned status, std::size_t body_bytes) {
  if (logged_) return;
  logged_ = true;
  AccessRecord record;
  record.remote_address = client_.remote_address;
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
