// Accepts connections on one listening socket and starts one HttpConnection
// for each; beyond the connection limit the new connection is answered 503.
// Each network thread has a listener of its own on the same port (the kernel
// spreads new connections over them), so no thread hands work to another.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

#include "host/server_state.h"

namespace isapihost {

// Throws std::runtime_error naming ENDPOINT when another socket holds it
// already. Our listeners share their port with SO_REUSEPORT, which a second
// host would set too and so share the traffic unnoticed; this probe binds
// without it and fails while any other socket holds the address. Port 0 is
// never taken: the system picks a free one.
void RefuseAddressInUse(const boost::asio::ip::tcp::endpoint& endpoint);

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Binds and listens at once; throws std::runtime_error naming the address on failure.
  Listener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
           ServerState& state);

  boost::asio::ip::tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }
  void Start();
  // Stops accepting; from any thread.
  void Stop();

 private:
  void do_accept();
  void on_accept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_timer_;
  ServerState& state_;
};

}  // namespace isapihost
