// One client connection: reads requests within the limits, serves static files
// with keep-alive, hands extension requests to the worker pool, and closes.
// Every step runs on the connection's strand; only the extension's WriteClient
// touches the socket from a worker thread, while the strand leaves it alone.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/request_block.h"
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

 private:
  enum class Phase { waiting, reading, busy, closing };

  void do_wait_for_request();
  void on_wait_for_request(beast::error_code ec, std::size_t bytes);
  void do_read_header();
  void on_read_header(beast::error_code ec, std::size_t bytes);
  void do_continue();
  void on_continue(beast::error_code ec, std::size_t bytes);
  void do_read_body();
  void on_read_body(beast::error_code ec, std::size_t bytes);
  void on_read_error(beast::error_code ec);
  void start_read_timer(std::chrono::milliseconds timeout);

  void handle_request();
  void serve_static();
  void serve_health();  // in health_page.cpp
  void call_extension(const LoadedExtension& extension);
  void on_extension_done(const ExtensionCall& call);

  template <class Body>
  void do_write(http::response<Body>&& response, std::size_t body_bytes);
  void on_write(bool keep_alive, beast::error_code ec, std::size_t bytes);
  // Writes a header and body we composed ourselves, in one write.
  void do_write_bytes(std::string head, std::string body, bool keep_alive, unsigned status, std::size_t body_bytes);
  void send_error(http::status status, bool keep_alive);

  void do_close();
  void do_lingering_close();
  void on_linger(beast::error_code ec, std::size_t bytes);
  void fail(beast::error_code ec, const char* step);
  void log(unsigned status, std::size_t body_bytes);

  beast::tcp_stream stream_;
  net::steady_timer read_timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<void> response_;  // alive until its write completes
  ServerState& state_;
  std::uint64_t registry_id_ = 0;
  std::string remote_address_;
  Phase phase_ = Phase::waiting;
  bool refuse_;
  bool first_request_ = true;
  bool stop_requested_ = false;
  bool read_timed_out_ = false;
  std::uint64_t read_timer_generation_ = 0;
  bool logged_ = false;  // the request in flight has its access-log line
};

}  // namespace isapihost
