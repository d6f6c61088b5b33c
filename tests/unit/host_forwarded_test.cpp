// What the host believes of a trusted proxy (host/forwarded.h), called
// directly: the proxies named, the client they forward for, and the first
// element of a forwarded list.
#include <gtest/gtest.h>

#include <string>

#include "host/forwarded.h"

namespace {

using namespace isapihost;

TEST(HostTrustedProxies, TakeAnAddressOrANetworkAndMatchMappedIpv4) {
  TrustedProxies proxies;
  for (std::string_view text :
       {"10.0.0.0/8", "192.0.2.1", "172.16.0.0/12", "fd00::/8", "::ffff:198.51.100.9"})
    EXPECT_TRUE(proxies.Add(text)) << text;
  // Add takes the text exactly as given: a trailing blank, an empty prefix length or one beyond
  // the address size makes it return false.
  for (std::string_view text :
       {"", "nonsense", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/8x", "::/129", "10.0.0.1 "})
    EXPECT_FALSE(proxies.Add(text)) << text;
  const struct {
    std::string_view address;
    bool trusted;
  } cases[] = {
      {"10.1.2.3", true},        {"11.0.0.1", false},      {"192.0.2.1", true},
      {"192.0.2.2", false},      {"172.31.255.255", true}, {"172.32.0.0", false},
      {"::ffff:10.1.2.3", true}, {"198.51.100.9", true},   {"fd12::1", true},
      {"fe80::1", false},        {"garbage", false},       {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(proxies.Trusts(c.address), c.trusted) << c.address;
  // With no proxy named nobody is trusted, not even the loopback address.
  EXPECT_TRUE(TrustedProxies().empty());
  EXPECT_FALSE(TrustedProxies().Trusts("127.0.0.1"));
}

TEST(HostForwardedClient, IsTheRightmostUntrustedPlainAddressElseUnknown) {
  TrustedProxies proxies;
  ASSERT_TRUE(proxies.Add("10.0.0.0/8"));
  const struct {
    std::string_view x_forwarded_for;
    std::string client;
  } cases[] = {
      {"203.0.113.5", "203.0.113.5"},
      {"  203.0.113.5\t", "203.0.113.5"},
      {"203.0.113.5, 10.0.0.2", "203.0.113.5"},
      {"198.51.100.1, 203.0.113.5, 10.0.0.2",
       "203.0.113.5"},  // what lies left of the client is its own claim
      {"garbage, 203.0.113.5", "203.0.113.5"},
      {"10.0.0.3, 10.0.0.2", "10.0.0.3"},  // every one a proxy: the leftmost
      {"::ffff:203.0.113.5", "203.0.113.5"},
      {"2001:db8::1", "2001:db8::1"},
      {"[203.0.113.5]", std::string(unknown_client)},
      {"203.0.113.5:1234", std::string(unknown_client)},
      {"203.0.113.005", std::string(unknown_client)},
      {"fe80::1%eth0", std::string(unknown_client)},
      {"", std::string(unknown_client)},
      {"203.0.113.5, , 10.0.0.2", std::string(unknown_client)},
      {"203.0.113.5, unknown", std::string(unknown_client)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ForwardedClient(c.x_forwarded_for, proxies), c.client) << c.x_forwarded_for;
}

// Only cutting and trimming happen here: a port stays attached, and an empty list gives an empty
// text.
TEST(HostFirstForwarded, IsTheFirstElementTrimmed) {
  EXPECT_EQ(FirstForwarded("https, http"), "https");
  EXPECT_EQ(FirstForwarded(" http "), "http");
  EXPECT_EQ(FirstForwarded("a.example:8443,b.example"), "a.example:8443");
  EXPECT_EQ(FirstForwarded(""), "");
}

}  // namespace
