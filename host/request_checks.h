// What the host decides from a request's headers alone, before it reads a
// byte of the body: whether its framing can be trusted (Transfer-Encoding,
// Host), which host and path an absolute-form target names, whether the Host
// is one the extensions are served under, and whether a POST comes from
// another site. Pure functions over header values; the connection acts on them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isapihost {

// A request's Transfer-Encoding, all its lines joined by commas.
enum class Framing {
  plain,          // no Transfer-Encoding
  chunked,        // exactly "chunked"
  bad,            // chunked missing at the end or given twice: 400, then close
  not_understood  // another coding before chunked: 501, then close
};
Framing FramingOf(std::string_view transfer_encoding);

// The version at the end of the request line in BYTES ("... HTTP/1.2\r\n"
// gives 1 and 2, with the offset of the minor digit); nullopt when the line is
// not complete or does not end in a well-formed version.
struct RequestLineVersion {
  char major, minor;
  std::size_t minor_at;
};
std::optional<RequestLineVersion> VersionOfRequestLine(std::string_view bytes);

// A Host value as RFC 9112 allows it: reg-name, IPv4 or [IPv6], an optional port.
bool IsValidHost(std::string_view host);

// Whether a valid Host value names a port ("a.example:8080", "[::1]:80").
bool HasPort(std::string_view host);
// One to five digits.
bool IsValidPort(std::string_view port);

// "http://host:port/path?q" gives host "host:port" and target "/path?q";
// nullopt for an origin-form target or a malformed absolute one.
struct AbsoluteTarget {
  std::string host;
  std::string target;
};
std::optional<AbsoluteTarget> SplitAbsoluteTarget(std::string_view target);

// The names the extensions are served under: the listen address, localhost
// when it is loopback, any address literal when it listens on every address,
// and the --server-name names.
class ServedNames {
 public:
  ServedNames(const std::string& listen_host, std::vector<std::string> names);
  // HOST is a valid Host value; its port is not compared (a DNS name is what
  // a rebinding page controls, not the port).
  // An invalid one is served under no name.
  bool Serves(std::string_view host) const;

 private:
  bool any_address_;
  bool loopback_;
  std::vector<std::string> names_;  // lower case, IPv6 without brackets
};

// Why HOST, which the names served here do not include, is refused, for the
// error log: it names the host when that is a valid Host value (no byte of
// which can break a log line), cut to a DNS name's length and a port.
std::string NotServedReason(std::string_view host);

// The origin ("http://host:port", lower case, the scheme's port left out) of
// our own site as the client addressed it.
std::string OwnOrigin(std::string_view scheme, std::string_view host);

// The origin a URL names ("https://a.example/x?y" gives "https://a.example"),
// in the same form; empty when it is not an http or https URL.
std::string OriginOf(std::string_view url);

// What the cross-site rule looks at: our own origin as the client addressed
// it, and the three headers that name the site a request comes from, each
// absent when the request does not carry it.
struct CrossSiteCheck {
  std::string_view own;    // OwnOrigin of the request's scheme and host
  bool port_known = true;  // false: a proxy passed on the host without its port
  std::optional<std::string_view> origin;
  std::optional<std::string_view> referer;
  std::string_view sec_fetch_site;  // empty when absent
};

// A request refused as coming from another site, and why, for the error log.
struct CrossSiteRefusal {
  std::string reason;  // names origins only, never a path or query
};

// The refusal of a request from another site, nullopt when it is not one: its
// Origin, else its Referer, names another origin than OWN, or its
// Sec-Fetch-Site says cross-site. A request with none of them (a command-line
// client, a bookmark, an address typed in) is allowed. PORT_KNOWN false
// compares scheme and name only.
std::optional<CrossSiteRefusal> CrossSiteRefusalOf(const CrossSiteCheck& request);

}  // namespace isapihost
