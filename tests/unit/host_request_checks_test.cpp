// The host's header checks (host/request_checks.h), called directly: framing,
// Host values and absolute targets, the names served, origins, and the
// cross-site rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/request_checks.h"

namespace {

using namespace isapihost;

// Chunked as the last and only coding can be decoded. With another coding before it the end of the
// body is still clear but the content is not_understood. If chunked is missing, repeated or not
// last, the framing is bad. An empty value means plain, yet a lone blank or comma is bad.
TEST(HostFraming, ChunkedMustBeLastAndOnlyOnceAndNothingElseIsDecoded) {
  const struct {
    std::string_view transfer_encoding;
    Framing framing;
  } cases[] = {
      {"", Framing::plain},
      {"chunked", Framing::chunked},
      {"Chunked", Framing::chunked},
      {" chunked ; ext=1 ", Framing::chunked},  // parameters say nothing about framing
      {"chunked,", Framing::chunked},           // empty list elements count for nothing
      {", chunked", Framing::chunked},
      {"gzip, chunked", Framing::not_understood},
      {"gzip,chunked", Framing::not_understood},
      {"chunked, chunked", Framing::bad},
      {"chunked, gzip", Framing::bad},
      {"gzip", Framing::bad},
      {"identity", Framing::bad},
      {",", Framing::bad},
      {" ", Framing::bad},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FramingOf(c.transfer_encoding), c.framing) << c.transfer_encoding;
}

// Reads the version from the raw bytes of a request line, for major and minor digits of any value,
// and requires the CR LF so that a line still arriving gives no result.
TEST(HostRequestLine, ReadsTheVersionAtItsEndOnlyWhenTheLineIsCompleteAndWellFormed) {
  const struct {
    std::string_view bytes;
    std::optional<std::string_view> version;  // major and minor
    // Offset of the minor digit from the start of the bytes. In "GET / HTTP/1.2" the version
    // begins at 6 and its minor digit is at 13; the five characters more in "/a/b?c" move it to
    // 18. Rows without a version leave it at 0, and it is not compared there.
    std::size_t minor_at = 0;
  } cases[] = {
      {"GET / HTTP/1.2\r\nHost: a\r\n\r\n", "12", 13},
      {"GET / HTTP/2.0\r\n", "20", 13},
      {"GET /a/b?c HTTP/1.9\r\n", "19", 18},
      {"GET / HTTP/1.2", std::nullopt},  // the line is not complete yet
      {"GET / HTTP/1.x\r\n", std::nullopt},
      {"GET / HTTP/12\r\n", std::nullopt},
      {"GET / HTTPS/1.1\r\n", std::nullopt},
      {"GET /HTTP/1.1\r\n", std::nullopt},  // no blank before the version
      {"HTTP/1.1\r\n", std::nullopt},
      {"\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto version = VersionOfRequestLine(c.bytes);
    // Stops the test when only one side has a version, so the lines after the next one can read
    // both.
    ASSERT_EQ(version.has_value(), c.version.has_value()) << c.bytes;
    if (!version) continue;
    // Major and minor are single characters; the braces join them to a text of two, such as "12".
    EXPECT_EQ(std::string({version->major, version->minor}), *c.version) << c.bytes;
    EXPECT_EQ(version->minor_at, c.minor_at) << c.bytes;
  }
}

// The colons inside a bracketed IPv6 address are not taken for a port separator: "[::1]" has no
// port, "[::1]:8080" has one.
TEST(HostHostValue, TakesARegNameOrAnAddressWithAnOptionalPort) {
  const struct {
    std::string_view host;
    bool valid;
    bool has_port;
  } cases[] = {
      {"a.example", true, false},      {"A.Example:8080", true, true},
      {"127.0.0.1:80", true, true},    {"[::1]", true, false},
      {"[::1]:8080", true, true},      {"a.example:123456", false, false},
      {"a.example:80x", false, false}, {"a b", false, false},
      {"a@b", false, false},           {"a/b", false, false},
      {"[::1", false, false},          {"[::1]x", false, false},
      {"[zz]", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidHost(c.host), c.valid) << c.host;
    // HasPort is asked for malformed hosts too and must say no there, so "a.example:80x" does not
    // count as having a port.
    EXPECT_EQ(HasPort(c.host), c.has_port) << c.host;
  }
}

// A check of form and not of range: 99999 passes and 123456 does not. The --listen option is
// stricter and refuses 65536.
TEST(HostPort, IsOneToFiveDigits) {
  for (std::string_view port : {"0", "80", "65535", "99999"})
    EXPECT_TRUE(IsValidPort(port)) << port;
  for (std::string_view port : {"", "123456", "8a", "-1", " 80"})
    EXPECT_FALSE(IsValidPort(port)) << port;
}

TEST(HostAbsoluteTarget, SplitsHostFromTargetAndRefusesUserInfo) {
  const struct {
    std::string_view target;
    std::optional<AbsoluteTarget> split;
  } cases[] = {
      {"http://a.example:8080/path?q", AbsoluteTarget{"a.example:8080", "/path?q"}},
      {"HTTPS://a.example", AbsoluteTarget{"a.example", "/"}},
      {"http://a.example?x=1", AbsoluteTarget{"a.example", "/?x=1"}},
      {"http://[::1]:80/x", AbsoluteTarget{"[::1]:80", "/x"}},
      {"/path", std::nullopt},
      {"http://", std::nullopt},
      {"http:///x", std::nullopt},
      {"http://user@a.example/", std::nullopt},
      {"http://a b/", std::nullopt},
      {"ftp://a.example/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto split = SplitAbsoluteTarget(c.target);
    // Both sides are read below, so a mismatch has to end the test here.
    ASSERT_EQ(split.has_value(), c.split.has_value()) << c.target;
    if (!split) continue;
    EXPECT_EQ(split->host, c.split->host) << c.target;
    EXPECT_EQ(split->target, c.split->target) << c.target;
  }
}

TEST(HostServedNames, ServeTheListenAddressItsLoopbackAndTheNamedNamesInAnyCase) {
  const struct {
    std::string listen;
    std::vector<std::string> names;
    std::string_view host;
    bool served;
  } cases[] = {
      {"127.0.0.1", {}, "127.0.0.1:8080", true},
      {"127.0.0.1", {}, "localhost", true},
      {"127.0.0.1", {}, "LOCALHOST.:80", true},
      {"127.0.0.1", {}, "127.0.0.2", true},
      {"127.0.0.1", {}, "[::1]", true},
      {"127.0.0.1", {}, "a.example", false},
      {"127.0.0.1", {}, "10.0.0.1", false},
      {"127.0.0.1", {}, "local host", false},
      {"0.0.0.0", {"archiv.example"}, "10.0.0.1", true},
      {"0.0.0.0", {"archiv.example"}, "[2001:db8::1]:8080", true},
      {"0.0.0.0", {"archiv.example"}, "ARCHIV.example:8080", true},
      {"0.0.0.0", {"archiv.example"}, "other.example", false},
      {"0.0.0.0", {"archiv.example"}, "localhost", false},
      {"192.0.2.7", {}, "192.0.2.7", true},
      {"192.0.2.7", {}, "127.0.0.1", false},
      {"192.0.2.7", {}, "localhost", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ServedNames(c.listen, c.names).Serves(c.host), c.served) << c.listen << " " << c.host;
}

// The reason repeats the host only if it is a valid one. A malformed value, here with a line end
// in it, is replaced by a fixed phrase and does not get into the text.
TEST(HostNotServedReason, NamesAValidHostCutToItsLongestAndNothingElse) {
  EXPECT_EQ(NotServedReason("evil.example:80"),
            "the host evil.example:80 is not served here (--server-name names a served one)");
  EXPECT_EQ(NotServedReason("evil example\r\n"), "the host it names is no valid host");
  // The name is long but well formed, so it is still quoted, cut to its first 261 characters with
  // three dots behind.
  const std::string long_name(300, 'a');
  EXPECT_EQ(NotServedReason(long_name),
            "the host " + std::string(261, 'a') +
                "... is not served here (--server-name names a served one)");
}

// Both functions bring origins to one form so that they can be compared as plain texts. A port is
// dropped only if it is the default of its own scheme: "a.example:80" loses it under http and
// keeps it under https.
TEST(HostOrigins, AreLowerCaseWithoutTheSchemesPort) {
  const struct {
    std::string_view scheme;
    std::string_view host;
    std::string origin;
  } own[] = {
      {"http", "A.Example:80", "http://a.example"},
      {"HTTP", "a.example", "http://a.example"},
      {"https", "a.example:443", "https://a.example"},
      {"https", "a.example:80", "https://a.example:80"},
      {"http", "[::1]:8080", "http://[::1]:8080"},
  };
  for (const auto& c : own)
    EXPECT_EQ(OwnOrigin(c.scheme, c.host), c.origin) << c.scheme << " " << c.host;
  // OriginOf cuts path and query, trims blanks around the URL and gives an empty text for what is
  // no http or https URL, including the word null.
  const struct {
    std::string_view url;
    std::string origin;
  } named[] = {
      {"https://a.example/x?y", "https://a.example"},
      {" http://A.example:8080 ", "http://a.example:8080"},
      {"http://a.example:80/", "http://a.example"},
      {"null", ""},
      {"", ""},
      {"ftp://a.example/", ""},
  };
  for (const auto& c : named) EXPECT_EQ(OriginOf(c.url), c.origin) << c.url;
}

// Sec-Fetch-Site is decisive only when it says cross-site, and then even a matching Origin does
// not help. Otherwise a present Origin decides, and the Referer is asked only if there is no
// Origin. A request with none of the three is allowed.
TEST(HostCrossSite, OriginDecidesElseRefererAndSecFetchSiteCrossSiteAlwaysRefuses) {
  constexpr std::string_view own = "http://a.example:8080";
  const struct {
    // Origin and referer are optional: empty braces mean that the header is absent, while an empty
    // text is a header without a value and is refused like null. With port_known false the ports
    // are left out of the comparison, though the reason still shows the one the header named. A
    // Referer is quoted only by its origin, so its path and query stay out of the reason.
    CrossSiteCheck check;
    std::string reason;
  } cases[] = {
      {{.own = own, .port_known = true, .origin = {}, .referer = {}, .sec_fetch_site = {}}, ""},
      {{.own = own,
        .port_known = true,
        .origin = "http://a.example:8080",
        .referer = {},
        .sec_fetch_site = {}},
       ""},
      {{.own = own,
        .port_known = true,
        .origin = "http://evil.example",
        .referer = {},
        .sec_fetch_site = {}},
       "Origin http://evil.example is not http://a.example:8080"},
      {{.own = own, .port_known = true, .origin = "null", .referer = {}, .sec_fetch_site = {}},
       "Origin null is not http://a.example:8080"},
      {{.own = own, .port_known = true, .origin = "", .referer = {}, .sec_fetch_site = {}},
       "Origin null is not http://a.example:8080"},
      // The port counts while the host names one.
      {{.own = own,
        .port_known = true,
        .origin = "http://a.example",
        .referer = {},
        .sec_fetch_site = {}},
       "Origin http://a.example is not http://a.example:8080"},
      // With an Origin the Referer is not looked at.
      {{.own = own,
        .port_known = true,
        .origin = "http://a.example:8080",
        .referer = "http://evil.example/",
        .sec_fetch_site = {}},
       ""},
      {{.own = own,
        .port_known = true,
        .origin = {},
        .referer = "http://a.example:8080/qornarchiv/x?y",
        .sec_fetch_site = {}},
       ""},
      {{.own = own,
        .port_known = true,
        .origin = {},
        .referer = "http://evil.example/page?secret",
        .sec_fetch_site = {}},
       "Referer names http://evil.example, not http://a.example:8080"},
      {{.own = own,
        .port_known = true,
        .origin = {},
        .referer = "about:blank",
        .sec_fetch_site = {}},
       "Referer names no site, not http://a.example:8080"},
      {{.own = own,
        .port_known = true,
        .origin = "http://a.example:8080",
        .referer = {},
        .sec_fetch_site = "cross-site"},
       "Sec-Fetch-Site is cross-site"},
      {{.own = own,
        .port_known = true,
        .origin = {},
        .referer = {},
        .sec_fetch_site = " Cross-Site "},
       "Sec-Fetch-Site is cross-site"},
      {{.own = own, .port_known = true, .origin = {}, .referer = {}, .sec_fetch_site = "same-site"},
       ""},
      {{.own = own, .port_known = true, .origin = {}, .referer = {}, .sec_fetch_site = "none"}, ""},
      // A proxy passed on the host without its port: scheme and name are compared.
      {{.own = "https://a.example",
        .port_known = false,
        .origin = "https://a.example:8443",
        .referer = {},
        .sec_fetch_site = {}},
       ""},
      {{.own = "https://[::1]",
        .port_known = false,
        .origin = "https://[::1]:8443",
        .referer = {},
        .sec_fetch_site = {}},
       ""},
      {{.own = "https://a.example",
        .port_known = false,
        .origin = "http://a.example",
        .referer = {},
        .sec_fetch_site = {}},
       "Origin http://a.example is not https://a.example"},
      {{.own = "https://a.example",
        .port_known = false,
        .origin = {},
        .referer = "https://evil.example:8443/",
        .sec_fetch_site = {}},
       "Referer names https://evil.example:8443, not https://a.example"},
  };
  for (const auto& c : cases) {
    // The result is empty for an allowed request, and the expected empty reason stands for that.
    const auto refusal = CrossSiteRefusalOf(c.check);
    // Allowed is no refusal at all, never a refusal without a reason.
    if (refusal) {
      // Without this check a refusal with an empty reason would look like an allowed request in
      // the comparison below.
      EXPECT_FALSE(refusal->reason.empty());
    }
    // An absent header is printed as a dash, which keeps it apart from one that is present but
    // empty when a row fails.
    EXPECT_EQ(refusal ? refusal->reason : "", c.reason)
        << c.check.own << " origin " << c.check.origin.value_or("-") << " referer "
        << c.check.referer.value_or("-") << " fetch " << c.check.sec_fetch_site;
  }
}

}  // namespace
