// libFuzzer target over what the host decides from a request's headers alone
// (host/request_policy.h and the checks it is made of, host/request_checks.h,
// host/forwarded.h) and from the head of an extension's answer
// (host/extension_answer.h), called in-process. The input
// is split at newlines into the header values. Any crash, sanitizer report, or
// answer that breaks what the headers promise is a finding: a reason for the
// error log with a byte that could break its line or that names a query, a
// client that is no address, a split target that is no valid host and path,
// a route to an extension under a name not served, a refusal with a status
// the policy never gives.
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/extension_answer.h"
#include "host/forwarded.h"
#include "host/request_checks.h"
#include "host/request_policy.h"

namespace {

using namespace isapihost;

void Require(bool condition) {
  if (!condition) std::abort();
}

// No control byte but the tab (bytes from 0x80 up are allowed as obs-text):
// what the HTTP parser lets through in a header value, so all the checks are
// ever handed, and what a line of the error log can take without being
// broken. A tab or a high byte may pass from a header into the log, as an
// IPv6 literal's zone does: "[::1%<any such bytes>]" is a valid Host, and
// a served one where the host listens on loopback or on every address.
bool FreeOfControlBytes(std::string_view text) {
  for (char c : text)
    if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// Longest NotServedReason: its words around a host cut to a DNS name and a port.
constexpr std::size_t max_not_served_reason_bytes = 512;

const TrustedProxies& Proxies() {
  static const TrustedProxies proxies = [] {
    TrustedProxies made;
    for (std::string_view text : {"10.0.0.0/8", "192.0.2.1", "fd00::/8", "198.51.100.0/24"})
      Require(made.Add(text));
    return made;
  }();
  return proxies;
}

// The I-th newline-separated field of the input, absent past the last one.
std::optional<std::string_view> Field(const std::vector<std::string>& fields, std::size_t i) {
  if (i >= fields.size()) return std::nullopt;
  return fields[i];
}

void CheckHost(std::string_view host, bool https) {
  (void)HasPort(host);
  const bool valid = IsValidHost(host);
  const std::string reason = NotServedReason(host);
  Require(FreeOfControlBytes(reason) && reason.size() <= max_not_served_reason_bytes);
  static const ServedNames loopback("127.0.0.1", {"archiv.example"});
  static const ServedNames any("::", {});
  if (loopback.Serves(host) || any.Serves(host)) Require(valid);
  if (valid) Require(FreeOfControlBytes(OwnOrigin(https ? "https" : "http", host)));
}

void CheckTarget(std::string_view target) {
  const auto split = SplitAbsoluteTarget(target);
  if (!split) return;
  Require(IsValidHost(split->host));
  Require(!split->target.empty() && split->target.front() == '/');
  Require(split->target.size() <= target.size());
}

void CheckCrossSite(const std::vector<std::string>& fields, std::string_view host,
                    std::uint8_t flags) {
  if (!IsValidHost(host)) return;  // the connection refuses such a Host before it asks
  const std::string own = OwnOrigin(flags & 1 ? "https" : "http", host);
  CrossSiteCheck check;
  check.own = own;
  check.port_known = (flags & 2) != 0;
  if (flags & 4) check.origin = Field(fields, 4);
  if (flags & 8) check.referer = Field(fields, 5);
  check.sec_fetch_site = Field(fields, 6).value_or("");
  const auto refusal = CrossSiteRefusalOf(check);
  const std::string reason = refusal ? refusal->reason : "";
  Require(!refusal || !reason.empty());
  // Names origins only: no byte that breaks a log line, no path or query of
  // the Origin or Referer (a '?' only where the Host's own zone holds one).
  Require(FreeOfControlBytes(reason));
  Require(reason.find('?') == std::string::npos || own.find('?') != std::string::npos);
  for (std::string_view url : {check.origin.value_or(""), check.referer.value_or("")}) {
    const std::string origin = OriginOf(url);
    Require(origin.empty() || origin.rfind("http://", 0) == 0 || origin.rfind("https://", 0) == 0);
    Require(origin.find('?') == std::string::npos);
    Require(FreeOfControlBytes(origin));
  }
  if (check.origin && OriginOf(*check.origin) == own && !reason.empty())
    Require(reason == "Sec-Fetch-Site is cross-site");
}

void CheckForwarded(std::string_view x_forwarded_for) {
  const std::string client = ForwardedClient(x_forwarded_for, Proxies());
  if (client == unknown_client) return;
  // A plain address, in its own printed form: what REMOTE_ADDR and the log show.
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(client, ec);
  Require(!ec && address.to_string() == client);
  Require(!address.is_v6() || !address.to_v6().is_v4_mapped());
  (void)FirstForwarded(x_forwarded_for);
  TrustedProxies extra;
  (void)extra.Add(x_forwarded_for);
}

// The version read off the end of a request line lies where it says.
void CheckRequestLine(std::string_view bytes) {
  const auto version = VersionOfRequestLine(bytes);
  if (!version) return;
  Require(version->minor_at < bytes.size() && bytes[version->minor_at] == version->minor);
  Require(bytes[version->minor_at - 2] == version->major &&
          bytes.substr(version->minor_at + 1, 2) == "\r\n");
}

void CheckAnswer(std::string_view answer) {
  const auto at = KeepAliveInsertionPoint(answer);
  if (!at) return;
  Require(answer.rfind("HTTP/1.", 0) == 0);
  Require(*at >= 2 && *at <= answer.size() && answer.substr(*at - 2, 2) == "\r\n");
  Require(answer.find("\r\n") + 2 == *at);
}

// The whole policy over a request made of the fields, from a peer that the
// flags make a trusted proxy or not.
void CheckPolicy(const std::vector<std::string>& fields, std::uint8_t flags) {
  namespace http = boost::beast::http;
  static constexpr http::verb methods[] = {http::verb::get, http::verb::head, http::verb::post,
                                           http::verb::options};
  static constexpr std::string_view names[] = {"Transfer-Encoding",
                                               "Host",
                                               "",
                                               "X-Forwarded-For",
                                               "Origin",
                                               "Referer",
                                               "Sec-Fetch-Site",
                                               "X-Forwarded-Host",
                                               "X-Forwarded-Port"};
  http::request<http::empty_body> request;
  request.method(methods[(flags >> 6) & 3]);
  request.version(flags & 32 ? 10 : 11);
  request.target(Field(fields, 2).value_or("/"));
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (!names[i].empty() && (i < 4 || (flags & 4)) && i < fields.size())
      request.insert(names[i], fields[i]);
  // A second Host now and then.
  if ((flags & 12) == 12 && fields.size() > 9) request.insert(http::field::host, fields[9]);

  static const ServedNames served("127.0.0.1", {"archiv.example"});
  static const std::vector<ExtensionMapping> extensions{
      {"/qornarchiv/qornisapi.dll", "qornisapi.so"}};
  const std::string_view peer = flags & 16 ? "10.0.0.7" : "127.0.0.1";
  const PolicyContext context{.peer_address = peer,
                              .peer_trusted = Proxies().Trusts(peer),
                              .trusted_proxies = Proxies(),
                              .served_names = served,
                              .extensions = extensions,
                              .start_page = "/qornarchiv/login.html"};
  const Decision decision = DecideRequest(request.base(), context);
  if (decision.absolute)
    Require(IsValidHost(decision.absolute->host) && decision.absolute->target.front() == '/');
  if (decision.client) {
    const std::string& client = decision.client->remote_address;
    Require(client == peer || (context.peer_trusted && FreeOfControlBytes(client)));
    Require(decision.client->scheme == "http" ||
            (context.peer_trusted && decision.client->scheme == "https"));
  }
  if (const auto* refusal = std::get_if<Refusal>(&decision.outcome)) {
    const unsigned status = static_cast<unsigned>(refusal->status);
    Require(status == 400 || status == 501 || status == 405 || status == 421 || status == 403);
    Require(refusal->error_log.has_value() == (status == 421 || status == 403));
    if (refusal->error_log)
      Require(!refusal->error_log->empty() && FreeOfControlBytes(*refusal->error_log));
    return;
  }
  const Route& route = std::get<Route>(decision.outcome);
  Require(decision.client.has_value());
  if (route.kind == Route::Kind::extension) {
    Require(route.extension < extensions.size());
    Require(decision.client->public_host.empty() || served.Serves(decision.client->public_host));
  } else {
    Require(request.method() == http::verb::get || request.method() == http::verb::head);
  }
}

}  // namespace

// Fields: Transfer-Encoding, Host, request target, X-Forwarded-For, Origin,
// Referer, Sec-Fetch-Site, X-Forwarded-Host, X-Forwarded-Port, a second Host;
// the first byte says which of them are present, the method, the version and
// the peer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // Each field a string of its own, as a header value lies in the parser's
  // buffer with more bytes after it: Boost 1.74's beast::iequals reads one
  // byte past the end of a value that differs from its match only in case
  // at the last byte, and never uses it.
  std::vector<std::string> fields;
  for (std::size_t start = 0; start <= rest.size();) {
    const auto end = std::min(rest.find('\n', start), rest.size());
    fields.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  CheckAnswer(rest);  // an extension's answer is any bytes at all
  CheckRequestLine(rest);
  for (std::size_t i = 0; i < fields.size() && i < 10; ++i)
    if (!FreeOfControlBytes(fields[i])) return 0;
  const std::string_view host = Field(fields, 1).value_or("");
  (void)FramingOf(Field(fields, 0).value_or(""));
  CheckHost(host, flags & 1);
  CheckTarget(Field(fields, 2).value_or(""));
  CheckForwarded(Field(fields, 3).value_or(""));
  CheckCrossSite(fields, host, flags);
  CheckPolicy(fields, flags);
  return 0;
}
