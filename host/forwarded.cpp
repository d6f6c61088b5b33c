// Believing a trusted proxy about the client.
#include "host/forwarded.h"

#include <array>
#include <charconv>

namespace isapihost {
namespace {

namespace ip = boost::asio::ip;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// IPv4-mapped IPv6 addresses compare as the IPv4 address they carry.
ip::address Plain(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

// An IPv4 address fills only the first four bytes and the rest stay zero, so two results compare
// meaningfully only when both addresses are of the same family.
std::array<unsigned char, 16> BytesOf(const ip::address& address) {
  std::array<unsigned char, 16> bytes{};
  if (address.is_v4()) {
    auto v4 = address.to_v4().to_bytes();
    std::copy(v4.begin(), v4.end(), bytes.begin());
  } else {
    bytes = address.to_v6().to_bytes();
  }
  return bytes;
}

}  // namespace

bool TrustedProxies::Add(std::string_view text) {
  auto slash = text.find('/');
  boost::system::error_code ec;
  auto address = ip::make_address(std::string(text.substr(0, slash)), ec);
  if (ec) return false;
  address = Plain(address);
  unsigned width = address.is_v4() ? 32 : 128;
  unsigned bits = width;
  if (slash != std::string_view::npos) {
    std::string_view digits = text.substr(slash + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        bits > width)
      return false;
  }
  networks_.push_back({address, bits});
  return true;
}

bool TrustedProxies::Trusts(const ip::address& peer) const {
  ip::address address = Plain(peer);
  auto bytes = BytesOf(address);
  for (const auto& network : networks_) {
    if (network.address.is_v4() != address.is_v4()) continue;
    auto wanted = BytesOf(network.address);
    // A /20 compares two whole bytes, then the third under mask 0xF0. A /0 compares nothing and
    // matches every address of its family. With /128 whole is 16, past the array's end, so
    // bytes[whole] may be read only when rest is not 0.
    unsigned whole = network.bits / 8, rest = network.bits % 8;
    bool same = std::equal(bytes.begin(), bytes.begin() + whole, wanted.begin());
    if (same && rest != 0) {
      unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
      same = (bytes[whole] & mask) == (wanted[whole] & mask);
    }
    if (same) return true;
  }
  return false;
}

bool TrustedProxies::Trusts(std::string_view address) const {
  boost::system::error_code ec;
  auto parsed = ip::make_address(std::string(address), ec);
  return !ec && Trusts(parsed);
}

std::string ForwardedClient(std::string_view x_forwarded_for, const TrustedProxies& trusted) {
  for (;;) {
    auto comma = x_forwarded_for.rfind(',');
    std::string_view entry =
        Trim(comma == std::string_view::npos ? x_forwarded_for : x_forwarded_for.substr(comma + 1));
    boost::system::error_code ec;
    auto address = ip::make_address(std::string(entry), ec);
    // Not a plain address: nothing left of it can be trusted, and who sent it is unknown.
    if (ec || (address.is_v6() && address.to_v6().scope_id() != 0))
      return std::string(unknown_client);
    if (!trusted.Trusts(address) || comma == std::string_view::npos)
      return Plain(address).to_string();
    x_forwarded_for = x_forwarded_for.substr(0, comma);
  }
}

std::string_view FirstForwarded(std::string_view value) {
  // The result points into the caller's text and must not outlive it; without a comma it is the
  // whole value.
  return Trim(value.substr(0, value.find(',')));
}

}  // namespace isapihost
