// The header checks of a request, before its body is read.
#include "host/request_checks.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/string.hpp>

namespace isapihost {
namespace {

namespace beast = boost::beast;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsRegNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// "host:port" into its name (IPv6 without brackets) and its port text.
struct HostParts {
  std::string_view name;
  std::string_view port;
  bool bracketed = false;
};

std::optional<HostParts> SplitHost(std::string_view host) {
  HostParts parts;
  std::string_view rest;
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.name = host.substr(1, close - 1);
    parts.bracketed = true;
    rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
  } else {
    auto colon = host.find(':');
    parts.name = host.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
  }
  if (!rest.empty()) {
    parts.port = rest.substr(1);
    if (parts.port.size() > 5) return std::nullopt;
    for (char c : parts.port)
      if (c < '0' || c > '9') return std::nullopt;
  }
  return parts;
}

bool IsAddressLiteral(std::string_view name) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(name), ec);
  return !ec;
}

}  // namespace

Framing FramingOf(std::string_view transfer_encoding) {
  std::vector<std::string> codings;
  std::size_t start = 0;
  while (start <= transfer_encoding.size()) {
    auto comma = transfer_encoding.find(',', start);
    if (comma == std::string_view::npos) comma = transfer_encoding.size();
    std::string_view coding = TrimSpace(transfer_encoding.substr(start, comma - start));
    coding = TrimSpace(coding.substr(0, coding.find(';')));  // parameters say nothing about framing
    if (!coding.empty()) codings.push_back(Lower(coding));
    start = comma + 1;
  }
  if (codings.empty()) return transfer_encoding.empty() ? Framing::plain : Framing::bad;
  if (codings.back() != "chunked") return Framing::bad;
  for (std::size_t i = 0; i + 1 < codings.size(); ++i) {
    if (codings[i] == "chunked") return Framing::bad;
  }
  // We decode chunked only; any coding beneath it we cannot undo.
  return codings.size() == 1 ? Framing::chunked : Framing::not_understood;
}

bool IsValidHost(std::string_view host) {
  auto parts = SplitHost(host);
  if (!parts) return false;
  if (parts->bracketed) {
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(std::string(parts->name), ec);
    return !ec;
  }
  for (char c : parts->name)
    if (!IsRegNameByte(c)) return false;
  return true;
}

bool HasPort(std::string_view host) {
  auto parts = SplitHost(host);
  return parts && !parts->port.empty();
}

bool IsValidPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<AbsoluteTarget> SplitAbsoluteTarget(std::string_view target) {
  std::string_view rest;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && beast::iequals(target.substr(0, scheme.size()), scheme)) {
      rest = target.substr(scheme.size());
      break;
    }
  }
  if (rest.empty()) return std::nullopt;
  auto end = rest.find_first_of("/?");
  AbsoluteTarget split{std::string(rest.substr(0, end)), "/"};
  if (end != std::string_view::npos)
    split.target.assign(rest[end] == '?' ? "/" : "").append(rest.substr(end));
  if (split.host.empty() || split.host.find('@') != std::string::npos || !IsValidHost(split.host))
    return std::nullopt;
  return split;
}

ServedNames::ServedNames(const std::string& listen_host, std::vector<std::string> names)
    : any_address_(false), loopback_(false), names_(std::move(names)) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(listen_host, ec);
  if (!ec) {
    any_address_ = address.is_unspecified();
    loopback_ = address.is_loopback();
    names_.push_back(Lower(address.to_string()));
  } else {
    names_.push_back(Lower(listen_host));
  }
  if (loopback_) names_.push_back("localhost");
}

bool ServedNames::Serves(std::string_view host) const {
  auto parts = SplitHost(host);
  if (!parts || !IsValidHost(host)) return false;
  std::string name = Lower(parts->name);
  if (!name.empty() && name.back() == '.') name.pop_back();  // "localhost." is localhost
  if (any_address_ && IsAddressLiteral(name)) return true;
  if (loopback_ && IsAddressLiteral(name) && boost::asio::ip::make_address(name).is_loopback())
    return true;
  for (const auto& served : names_)
    if (served == name) return true;
  return false;
}

std::string NotServedReason(std::string_view host) {
  // A DNS name is at most 253 bytes; a port and brackets add at most 8.
  constexpr std::size_t max_logged_host_bytes = 261;
  if (!IsValidHost(host)) return "the host it names is no valid host";
  std::string reason = "the host ";
  reason.append(host.substr(0, max_logged_host_bytes));
  if (host.size() > max_logged_host_bytes) reason.append("...");
  return reason + " is not served here (--server-name names a served one)";
}

std::string OwnOrigin(std::string_view scheme, std::string_view host) {
  auto parts = SplitHost(host);
  std::string origin = Lower(scheme) + "://";
  if (!parts) return origin + Lower(host);
  std::string name = Lower(parts->name);
  if (parts->bracketed) origin.append("[");
  origin.append(name);
  if (parts->bracketed) origin.append("]");
  std::string_view default_port = origin.rfind("https", 0) == 0 ? "443" : "80";
  if (!parts->port.empty() && parts->port != default_port) origin.append(":").append(parts->port);
  return origin;
}

std::string OriginOf(std::string_view url) {
  url = TrimSpace(url);
  auto split = SplitAbsoluteTarget(url);
  if (!split) return {};
  std::string_view scheme = url.substr(0, url.find(':'));
  return OwnOrigin(scheme, split->host);
}

namespace {

// "https://a.example:8443" gives "https://a.example"; an IPv6 literal keeps its brackets.
std::string_view WithoutPort(std::string_view origin) {
  auto authority = origin.find("://");
  if (authority == std::string_view::npos) return origin;
  auto colon = origin.rfind(':');
  if (colon <= authority || origin.find(']', colon) != std::string_view::npos) return origin;
  return origin.substr(0, colon);
}

bool SameOrigin(std::string_view named, std::string_view own, bool port_known) {
  if (named == own) return true;
  // A proxy that passed on the host without its port leaves the name and the scheme to compare.
  return !port_known && !named.empty() && WithoutPort(named) == WithoutPort(own);
}

}  // namespace

std::optional<RequestLineVersion> VersionOfRequestLine(std::string_view bytes) {
  auto end = bytes.find("\r\n");
  if (end == std::string_view::npos || end < 9) return std::nullopt;
  std::string_view version = bytes.substr(end - 9, 9);
  if (version.substr(0, 6) != " HTTP/" || version[6] < '0' || version[6] > '9' ||
      version[7] != '.' || version[8] < '0' || version[8] > '9')
    return std::nullopt;
  return RequestLineVersion{version[6], version[8], end - 1};
}

std::optional<CrossSiteRefusal> CrossSiteRefusalOf(const CrossSiteCheck& request) {
  if (beast::iequals(TrimSpace(request.sec_fetch_site), "cross-site"))
    return CrossSiteRefusal{"Sec-Fetch-Site is cross-site"};
  if (request.origin) {
    std::string named = OriginOf(*request.origin);
    if (!SameOrigin(named, request.own, request.port_known))
      return CrossSiteRefusal{"Origin " + (named.empty() ? std::string("null") : named) +
                              " is not " + std::string(request.own)};
    return std::nullopt;
  }
  if (request.referer) {
    std::string named = OriginOf(*request.referer);
    if (!SameOrigin(named, request.own, request.port_known))
      return CrossSiteRefusal{"Referer names " + (named.empty() ? std::string("no site") : named) +
                              ", not " + std::string(request.own)};
  }
  return std::nullopt;
}

}  // namespace isapihost
