// The accept loop.
#include "host/listener.h"

#include <boost/asio/post.hpp>

#include <sys/socket.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "host/http_connection.h"

namespace isapihost {
namespace {

// Pending connections the kernel holds for us while all threads are busy.
constexpr int listen_backlog = 1024;
// Pause after an accept failure such as running out of descriptors, so the
// loop does not spin while the condition lasts.
constexpr std::chrono::milliseconds accept_retry_pause{100};

std::runtime_error CannotListen(const tcp::endpoint& endpoint, const beast::error_code& ec) {
  std::ostringstream text;
  text << "cannot listen on " << endpoint << ": " << ec.message();
  return std::runtime_error(text.str());
}

}  // namespace

// SO_REUSEPORT lets every network thread listen on the same port.
using reuse_port = net::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

void RefuseAddressInUse(const tcp::endpoint& endpoint) {
  if (endpoint.port() == 0) return;
  net::io_context probe_io;
  tcp::acceptor probe(probe_io);
  beast::error_code ec;
  probe.open(endpoint.protocol(), ec);
  // Connections of an earlier host still closing do not count as a holder.
  if (!ec) probe.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) probe.bind(endpoint, ec);
  if (ec) throw CannotListen(endpoint, ec);
}

Listener::Listener(net::io_context& io, const tcp::endpoint& endpoint, ServerState& state)
    : io_(io), acceptor_(io), retry_timer_(acceptor_.get_executor()), state_(state) {
  beast::error_code ec;
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.set_option(reuse_port(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(listen_backlog, ec);
  if (ec) throw CannotListen(endpoint, ec);
}

void Listener::Start() { do_accept(); }

void Listener::Stop() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] {
    beast::error_code ec;
    self->acceptor_.close(ec);
    self->retry_timer_.cancel();
  });
}

void Listener::do_accept() {
  // A connection stays on this listener's loop, which one thread runs: its
  // steps never run at once, and no strand (with its lock) is needed for it.
  acceptor_.async_accept(io_, beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
}

void Listener::on_accept(beast::error_code ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;  // stopped
  if (ec) {
    std::cerr << "isapihost: accept: " << ec.message() << "\n";
    retry_timer_.expires_after(accept_retry_pause);
    retry_timer_.async_wait([self = shared_from_this()](beast::error_code wait_ec) {
      if (!wait_ec) self->do_accept();
    });
    return;
  }
  if (state_.stopping) return;
  bool refuse = state_.connections.Count() >= state_.options.max_connections;
  std::make_shared<HttpConnection>(std::move(socket), state_, refuse)->Start();
  do_accept();
}

}  // namespace isapihost
