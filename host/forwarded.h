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

// What REMOTE_ADDR and the access log say for a client that a trusted proxy
// forwarded without a plain address: no loopback address, so the failed-login
// record counts every such client, together, as one.
inline constexpr std::string_view unknown_client = "unknown";

// The client a trusted proxy forwarded for: in X-Forwarded-For (all its lines
// joined, in order), the rightmost address that is not itself a trusted proxy
// (each proxy appends the peer it heard from, so what lies left of an
// untrusted one is the client's own claim). The leftmost entry when every one
// is a trusted proxy. unknown_client when the entry it stops at is not a plain
// address ("[203.0.113.5]", "203.0.113.5:1234", "203.0.113.005", an IPv6
// scope, an empty entry): the proxy forwarded for someone it does not name,
// and that is never the proxy itself.
std::string ForwardedClient(std::string_view x_forwarded_for, const TrustedProxies& trusted);

// The first element of a comma-separated header value, trimmed ("https, http"
// gives "https"): the one the first proxy, nearest the client, set.
std::string_view FirstForwarded(std::string_view value);

}  // namespace isapihost
