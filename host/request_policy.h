// What the host does with a request, decided from its headers alone before a
// byte of its body is read: the client it comes from (the peer, or what a
// trusted proxy says), then a route (a static file, an extension, the health
// page, the start page's redirect) or a refusal with its status. A pure
// function of the headers and the settings; the connection acts on it, and
// what costs memory (the body's share of the budget) it checks itself.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/forwarded.h"
#include "host/options.h"
#include "host/request_block.h"
#include "host/request_checks.h"

namespace isapihost {

// Who sent a request and what it addressed: the peer and its Host, or what a
// trusted proxy in front says about them.
struct Client {
  std::string remote_address;  // REMOTE_ADDR and the access log's client
  std::string scheme = "http";
  std::string public_host;  // the Host as the client addressed it, "" when none was sent
  bool port_known = true;   // false: a proxy passed on the Host without its port
};

// The health page (health_page.h), for a monitor or a load balancer.
inline constexpr std::string_view health_path = "/healthz";

// Where a request that may go on is served from.
struct Route {
  enum class Kind { static_file, extension, health, redirect };
  Kind kind = Kind::static_file;
  std::size_t extension = 0;  // for an extension: its index in Options::extensions
};

// A request answered with STATUS at once, its body unread, and the
// connection closed after it.
struct Refusal {
  boost::beast::http::status status;
  std::optional<std::string>
      error_log;  // the error log's line after "isapihost: ", when it gets one
};

// The settings the policy reads besides the request.
struct PolicyContext {
  std::string_view peer_address;  // the socket's other end
  bool peer_trusted = false;      // a --trusted-proxy: its X-Forwarded-* headers are believed
  const TrustedProxies& trusted_proxies;
  const ServedNames& served_names;
  const std::vector<ExtensionMapping>& extensions;
  std::string_view start_page;  // empty: / is a static file like any other
};

struct Decision {
  // What an absolute-form target named, which replaces the request's Host and target.
  std::optional<AbsoluteTarget> absolute;
  // Set once the forwarded headers were read; a request refused before that
  // (framing, Host, target) leaves the connection's client as it was.
  std::optional<Client> client;
  bool must_close = false;  // the framing forbids another request on this connection
  std::variant<Route, Refusal> outcome;
};

using RequestHeader = boost::beast::http::request_header<>;

// The decision for REQUEST, whose header is complete.
Decision DecideRequest(const RequestHeader& request, const PolicyContext& context);

// The answer to a request the parser could not read, from its error EC and
// the bytes read so far: 431 for too many header bytes, 413 for too large a
// body, 503 when the budget for bodies is spent, 505 for another major
// version than 1, 400 for any other malformed request; nullopt for an error
// that is no fault of the request's (the connection gives up on those).
std::optional<boost::beast::http::status> StatusForReadError(const boost::beast::error_code& ec,
                                                             std::string_view buffered);

// The extension whose URL is PATH or a prefix of it followed by "/": its index in EXTENSIONS.
std::optional<std::size_t> ExtensionFor(std::string_view path,
                                        const std::vector<ExtensionMapping>& extensions);

// What the extension at URL is told about REQUEST, sent by CLIENT; the body
// is moved out of REQUEST. HEAD is run as GET (the connection sends the head
// only); PORT is the port the host is bound to.
ExtensionRequest ExtensionRequestFor(
    boost::beast::http::request<boost::beast::http::string_body>& request, bool head_request,
    const Client& client, std::string_view url, const std::string& site_dir, unsigned short port);

}  // namespace isapihost
