// One client connection: reads requests within the limits, asks the request
// policy (request_policy.h) where each goes, sends the answers answers.h
// builds with keep-alive, hands extension requests to the worker pool and
// sends their answers (closing after them unless --extension-keep-alive lets
// a framed one keep the connection), and closes; a call the extension says
// waits on no database server runs on the connection's own thread instead,
// without the hand-off. Its own are the I/O steps,
// their timers and the memory budgets. Every step runs on the thread of the
// connection's event loop; the worker threads never touch the socket.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/answers.h"
#include "host/memory_budget.h"
#include "host/request_block.h"
#include "host/request_policy.h"
#include "host/server_state.h"

namespace isapihost {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // REFUSE: the connection limit is reached; answer 503 and close.
  HttpConnection(tcp::socket&& socket, ServerState& state, bool refuse);
  ~HttpConnection() noexcept;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  void Start();
  // From any thread: finish the request in flight, then close; close at once when idle.
  void StopSoon();
  // From any thread: close now, whatever is in flight (the shutdown deadline).
  void Cut();

 private:
  enum class Phase { waiting, reading, busy, closing };

  void do_wait_for_request();
  void on_wait_for_request(beast::error_code ec, std::size_t bytes);
  void do_read_header();
  void on_read_header(beast::error_code ec, std::size_t bytes);
  bool retry_as_http11();
  // What request_policy.h decides, taken in; nullopt when the request may go on.
  std::optional<http::status> refusal_before_body();
  void do_continue();
  void on_continue(beast::error_code ec, std::size_t bytes);
  void do_read_body();
  void on_read_body(beast::error_code ec, std::size_t bytes);
  void on_read_error(beast::error_code ec);
  void start_read_timer(std::chrono::steady_clock::time_point deadline);
  void arm_read_timer();
  void on_read_timer();
  void stop_read_timer();

  void handle_request();
  void call_extension(const LoadedExtension& extension);
  void on_extension_done(ExtensionCall& call);

  // Sends the answer's bytes, then its large file piece by piece, if any;
  // logs the bytes that went out.
  void do_send(Answer answer);
  void do_send_piece();
  void on_send_piece(beast::error_code ec, std::size_t bytes);
  // While an answer waits for room in the socket: cuts the client off once it
  // has taken no byte for the send timeout.
  void start_send_watch();
  void arm_send_watch();
  void on_send_watch();
  void stop_send_watch();
  void on_sent();
  std::size_t sent_body_bytes() const;
  void send_error(http::status status, bool keep_alive);

  void do_close();
  void do_lingering_close();
  void on_linger(beast::error_code ec, std::size_t bytes);
  void fail(beast::error_code ec, const char* step);
  void log(unsigned status, std::size_t body_bytes);

  beast::tcp_stream stream_;
  net::steady_timer read_timer_;
  net::steady_timer send_timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  ServerState& state_;
  std::uint64_t registry_id_ = 0;
  std::string peer_address_;   // the socket's other end
  bool peer_trusted_ = false;  // a --trusted-proxy: its X-Forwarded-* headers are believed
  Client client_;  // the request's client and what it addressed, from the peer or its proxy
  Phase phase_ = Phase::waiting;
  bool refuse_;
  bool first_request_ = true;
  bool stop_requested_ = false;
  bool read_timed_out_ = false;
  bool read_timed_ = false;                              // a read is under the deadline now
  bool read_timer_waiting_ = false;                      // the read timer has a wait outstanding
  std::chrono::steady_clock::time_point read_deadline_;  // of the read being timed
  std::uint64_t read_timer_generation_ = 0;
  std::uint64_t send_timer_generation_ = 0;
  std::uint64_t bytes_written_ = 0;  // to the socket, over the connection's life
  std::uint64_t bytes_taken_ = 0;    // of those, acknowledged by the client at the last look
  std::chrono::steady_clock::time_point taken_at_;  // when that last grew
  bool logged_ = false;                             // the request in flight has its access-log line
  // The first request must be in by this time after the connection opened;
  // a later one by the request timeout after its first byte.
  std::chrono::steady_clock::time_point request_deadline_;
  Route route_;  // where the request in flight is served from
  bool head_request_ = false;
  bool must_close_ = false;  // the request's framing forbids another on this connection
  BudgetShare body_share_;   // the request body's bytes of the shared budget
  // The parser keeps a reference to its chunk callback, so it lives here.
  std::function<void(std::uint64_t, std::string_view, beast::error_code&)> take_chunk_from_budget_;

  // The answer on its way out.
  struct Outgoing {
    Answer answer;
    std::size_t sent = 0;       // of answer.bytes
    std::size_t file_sent = 0;  // of answer.file
    std::string piece;          // the file piece being written
    BudgetShare share;          // memory of an extension answer, given back once sent
  } out_;
};

}  // namespace isapihost
