// The request policy: framing and Host first, since with a doubtful body
// length or host nothing after them can be trusted; then the client as a
// trusted proxy names it; then the route, and for an extension the checks
// that keep other sites and foreign names out.
#include "host/request_policy.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <iterator>

namespace isapihost {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Every line of the header NAME, joined as one list; an empty line stays an
// empty element, never nothing.
template <typename Name>
std::string JoinedLines(const RequestHeader& request, Name name) {
  std::string joined;
  auto [first, last] = request.equal_range(name);
  for (auto field = first; field != last; ++field) {
    if (field != first) joined += ',';
    joined += field->value();
    if (field->value().empty()) joined += ' ';
  }
  return joined;
}

}  // namespace

std::optional<std::size_t> ExtensionFor(std::string_view path,
                                        const std::vector<ExtensionMapping>& extensions) {
  // A handful of extensions at most: a scan is enough.
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    const std::string& url = extensions[i].url;
    if (path.size() >= url.size() && path.compare(0, url.size(), url) == 0 &&
        (path.size() == url.size() || path[url.size()] == '/'))
      return i;
  }
  return std::nullopt;
}

namespace {

Refusal Refuse(http::status status) { return Refusal{status, std::nullopt}; }

// Who the client is and what it addressed: the peer and the Host, or what a
// trusted proxy in front says about them.
Client ClientOf(const RequestHeader& request, std::string_view host, const PolicyContext& context) {
  Client client;
  client.remote_address = std::string(context.peer_address);
  client.public_host = std::string(host);
  if (!context.peer_trusted) return client;
  // Without the header the proxy itself asks (a health check on its machine).
  if (request.find("X-Forwarded-For") != request.end())
    client.remote_address =
        ForwardedClient(JoinedLines(request, "X-Forwarded-For"), context.trusted_proxies);
  if (auto proto = request.find("X-Forwarded-Proto"); proto != request.end()) {
    std::string_view value = FirstForwarded(proto->value());
    if (beast::iequals(value, "https")) client.scheme = "https";
  }
  // The host the client addressed, as the proxy says, replaces the Host the
  // proxy chose; either is checked against the names served here.
  if (auto forwarded_host = request.find("X-Forwarded-Host"); forwarded_host != request.end()) {
    std::string_view value = FirstForwarded(forwarded_host->value());
    if (!value.empty()) client.public_host = std::string(value);
  }
  // "Host $host" loses the port; X-Forwarded-Port may bring it back.
  if (!HasPort(client.public_host)) {
    auto port = request.find("X-Forwarded-Port");
    std::string_view value =
        port == request.end() ? std::string_view() : FirstForwarded(port->value());
    if (IsValidPort(value)) {
      client.public_host += ':';
      client.public_host += value;
    } else {
      client.port_known = false;
    }
  }
  return client;
}

// What only an extension request is refused for: a Host no site is served
// under (a DNS-rebinding page), whoever passed it on, or a request that
// another site sent. The host cannot tell an extension's reading requests
// from the ones that change something (a GET logs in or out), so every
// method is checked alike.
std::optional<Refusal> RefusalForExtension(const RequestHeader& request, const Client& client,
                                           const PolicyContext& context) {
  // A client without Host (HTTP/1.0) is no browser.
  if (!client.public_host.empty() && !context.served_names.Serves(client.public_host))
    return Refusal{http::status::misdirected_request, "refused a request for the extension from " +
                                                          client.remote_address + ": " +
                                                          NotServedReason(client.public_host)};
  auto origin = request.find(http::field::origin);
  auto referer = request.find(http::field::referer);
  auto fetch_site = request.find("Sec-Fetch-Site");
  if (origin == request.end() && referer == request.end() && fetch_site == request.end())
    return std::nullopt;  // names no site: a command-line client, a bookmark
  const std::string own = OwnOrigin(client.scheme, client.public_host);
  CrossSiteCheck check;
  check.own = own;
  check.port_known = client.port_known;
  if (origin != request.end()) check.origin = origin->value();
  if (referer != request.end()) check.referer = referer->value();
  if (fetch_site != request.end()) check.sec_fetch_site = fetch_site->value();
  auto cross_site = CrossSiteRefusalOf(check);
  if (!cross_site) return std::nullopt;
  return Refusal{http::status::forbidden, "refused a cross-site " +
                                              std::string(request.method_string()) + " from " +
                                              client.remote_address + ": " + cross_site->reason};
}

// The route or the refusal; FACTS gets what was learnt on the way.
std::variant<Route, Refusal> Outcome(const RequestHeader& request, const PolicyContext& context,
                                     Decision& facts) {
  // Framing first: with a doubtful body length nothing after it can be trusted.
  std::string codings = JoinedLines(request, http::field::transfer_encoding);
  Framing framing = codings.empty() ? Framing::plain : FramingOf(codings);
  if (framing == Framing::bad) return Refuse(http::status::bad_request);
  if (framing == Framing::not_understood) return Refuse(http::status::not_implemented);
  // An HTTP/1.0 recipient of a chunked body cannot know where it ended for sure.
  if (framing == Framing::chunked && request.version() == 10) facts.must_close = true;

  auto [first_host, end_host] = request.equal_range(http::field::host);
  std::size_t hosts = static_cast<std::size_t>(std::distance(first_host, end_host));
  if (hosts > 1 || (hosts == 0 && request.version() == 11))
    return Refuse(http::status::bad_request);
  if (hosts == 1 && !IsValidHost(first_host->value())) return Refuse(http::status::bad_request);
  std::string_view host = hosts == 1 ? first_host->value() : std::string_view();
  std::string_view target = request.target();
  // An absolute-form target names the host itself, in place of the Host header.
  if ((facts.absolute = SplitAbsoluteTarget(target))) {
    host = facts.absolute->host;
    target = facts.absolute->target;
  } else if (target.empty() || target.front() != '/') {
    if (!(request.method() == http::verb::options && target == "*"))
      return Refuse(http::status::bad_request);
  }

  const Client& client = facts.client.emplace(ClientOf(request, host, context));
  std::string_view path = target.substr(0, target.find('?'));
  if (auto extension = ExtensionFor(path, context.extensions)) {
    if (auto refusal = RefusalForExtension(request, client, context)) return *std::move(refusal);
    return Route{Route::Kind::extension, *extension};
  }
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return Refuse(http::status::method_not_allowed);
  if (path == health_path) return Route{Route::Kind::health};
  // The site's address alone leads to its start page.
  if (!context.start_page.empty() && path == "/") return Route{Route::Kind::redirect};
  return Route{Route::Kind::static_file};
}

}  // namespace

Decision DecideRequest(const RequestHeader& request, const PolicyContext& context) {
  Decision decision;
  decision.outcome = Outcome(request, context, decision);
  return decision;
}

std::optional<http::status> StatusForReadError(const beast::error_code& ec,
                                               std::string_view buffered) {
  if (ec == http::error::header_limit) return http::status::request_header_fields_too_large;
  if (ec == http::error::body_limit) return http::status::payload_too_large;
  if (ec == boost::asio::error::no_buffer_space) return http::status::service_unavailable;
  if (ec == http::error::bad_version) {
    auto version = VersionOfRequestLine(buffered);
    if (version && version->major != '1') return http::status::http_version_not_supported;
  }
  // Every other error of the parser's own category is a malformed request.
  if (ec.category() == http::make_error_code(http::error::bad_method).category())
    return http::status::bad_request;
  return std::nullopt;
}

ExtensionRequest ExtensionRequestFor(http::request<http::string_body>& request, bool head_request,
                                     const Client& client, std::string_view url,
                                     const std::string& site_dir, unsigned short port) {
  std::string_view target = request.target();
  auto question = target.find('?');
  std::string_view path = target.substr(0, question);

  ExtensionRequest call_request;
  // HEAD gets the head of the answer GET would get.
  call_request.method = head_request ? "GET" : std::string(request.method_string());
  call_request.query =
      question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  call_request.script_name = std::string(url);
  call_request.path_info = std::string(path.substr(url.size()));
  call_request.path_translated = site_dir + call_request.path_info;
  call_request.content_type = std::string(request[http::field::content_type]);
  call_request.body = std::move(request.body());
  for (const auto& field : request)
    call_request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  std::string_view host = client.public_host;
  auto colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos)
    host = host.substr(0, colon);
  call_request.server_name = std::string(host);
  call_request.server_port = std::to_string(port);
  call_request.server_protocol = request.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  call_request.remote_address = client.remote_address;
  call_request.https = client.scheme == "https";
  return call_request;
}

}  // namespace isapihost
