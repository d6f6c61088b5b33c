// What a reverse proxy in front of the host says about the request it passes
// on: the client's address (X-Forwarded-For), the scheme the client used
// (X-Forwarded-Proto) and the host it addressed (X-Forwarded-Host). Believed
// only from the proxies the operator named with --trusted-proxy; from anyone
// else these headers are ignored.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace isapihost {

// The addresses of the trusted proxies, each an address or a network
// ADDR/BITS; IPv4 also matches its IPv4-mapped IPv6 form.
class TrustedProxies {
 public:
  // Adds "ADDR" or "ADDR/BITS"; false when it is neither.
  bool Add(std::string_view text);
  bool Trusts(const boost::asio::ip::address& address) const;
  bool Trusts(std::string_view address) const;
  bool empty() const { return networks_.empty(); }

 private:
  struct Network {
    boost::asio::ip::address address;
    unsigned bits;
  };
  std::vector<Network> networks_;
};

// The client a trusted proxy forwarded for: in X-Forwarded-For, the rightmost
// address that is not itself a trusted proxy (each proxy appends the peer it
// heard from, so what lies left of an untrusted one is the client's own
// claim). PEER when the header holds no usable address.
std::string ForwardedClient(std::string_view x_forwarded_for, const TrustedProxies& trusted,
                            const std::string& peer);

// The first element of a comma-separated header value, trimmed ("https, http"
// gives "https"): the one the first proxy, nearest the client, set.
std::string_view FirstForwarded(std::string_view value);

}  // namespace isapihost
