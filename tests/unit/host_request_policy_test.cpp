// The host's request policy (host/request_policy.h), called directly: one
// table of requests, each with the route or refusal it gets, the client it is
// taken to come from, and what the error log says.
#include <boost/asio/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/request_policy.h"

namespace {

using namespace isapihost;
namespace http = boost::beast::http;

// Each table row becomes a bodiless Beast request, whose header part goes to DecideRequest
// together with a PolicyContext. The returned Decision is then compared with the row's Expected:
// the Route or Refusal it holds, whether the connection must close, and the client, if one was
// worked out. The rows share one proxy list, one set of served names and one extension table, so
// they differ only in request and peer. The defaults here describe a plain local http client, and
// a row spells out only the trailing fields up to the last one that differs. The smaller tests
// cover an empty start page, parser errors and the path lookup.
struct Expected {
  std::optional<Route::Kind> route;  // nullopt: refused
  unsigned status = 0;               // of the refusal
  std::string error_log;             // of the refusal; empty: none
  std::string remote_address = "127.0.0.1";
  std::string public_host;  // the client's; "-": the forwarded headers were never read
  std::string scheme = "http";
  bool port_known = true;
  bool must_close = false;
};

// An aggregate, so the member order is the order of the braces in each row. The two views need
// text that outlives the table: what points at literals, peer at the strings declared ahead of the
// table in the test.
struct Case {
  std::string_view what;
  http::verb method;
  std::string target;
  unsigned version;
  // A list of pairs and not a map, because some rows send the same name twice, as the one with two
  // Hosts does.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view peer;
  Expected expected;
};

Route::Kind Static() { return Route::Kind::static_file; }

TEST(HostRequestPolicy, RoutesOrRefusesEachRequestFromItsHeadersAlone) {
  using enum http::verb;
  // The one address put on the trusted list below. The loopback peer is not on it, so the same
  // X-Forwarded-For changes the client for one and is ignored for the other.
  const std::string proxy = "10.0.0.1";
  const std::string peer = "127.0.0.1";
  const std::string ext = "/qornarchiv/qornisapi.dll";
  const std::vector<std::pair<std::string, std::string>> local{{"Host", "127.0.0.1:8080"}};
  const Case cases[] = {
      {"a file",
       get,
       "/qornarchiv/login.html",
       11,
       local,
       peer,
       {Static(), 0, "", peer, "127.0.0.1:8080"}},
      {"HEAD of a file",
       head,
       "/x.gif",
       11,
       local,
       peer,
       {Static(), 0, "", peer, "127.0.0.1:8080"}},
      {"the site's address",
       get,
       "/?x=1",
       11,
       local,
       peer,
       {Route::Kind::redirect, 0, "", peer, "127.0.0.1:8080"}},
      {"the health page",
       get,
       "/healthz?probe",
       11,
       local,
       peer,
       {Route::Kind::health, 0, "", peer, "127.0.0.1:8080"}},
      {"POST to the health page",
       post,
       "/healthz",
       11,
       local,
       peer,
       {std::nullopt, 405, "", peer, "127.0.0.1:8080"}},
      {"POST to a file",
       post,
       "/qornarchiv/login.html",
       11,
       local,
       peer,
       {std::nullopt, 405, "", peer, "127.0.0.1:8080"}},
      {"OPTIONS *", options, "*", 11, local, peer, {std::nullopt, 405, "", peer, "127.0.0.1:8080"}},
      {"GET *", get, "*", 11, local, peer, {std::nullopt, 400, "", peer, "-"}},
      {"a relative target",
       get,
       "qornarchiv/login.html",
       11,
       local,
       peer,
       {std::nullopt, 400, "", peer, "-"}},
      {"the extension",
       post,
       ext,
       11,
       local,
       peer,
       {Route::Kind::extension, 0, "", peer, "127.0.0.1:8080"}},
      {"below the extension",
       get,
       ext + "/weiter?Kommando=X",
       11,
       local,
       peer,
       {Route::Kind::extension, 0, "", peer, "127.0.0.1:8080"}},
      {"a longer name than the extension's",
       get,
       ext + "x",
       11,
       local,
       peer,
       {Static(), 0, "", peer, "127.0.0.1:8080"}},
      // Framing and Host come before anything else; the client stays unread.
      {"two Transfer-Encodings, chunked twice",
       post,
       ext,
       11,
       {{"Host", "127.0.0.1"}, {"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}},
       peer,
       {std::nullopt, 400, "", peer, "-"}},
      {"a coding before chunked",
       post,
       ext,
       11,
       {{"Host", "127.0.0.1"}, {"Transfer-Encoding", "gzip, chunked"}},
       peer,
       {std::nullopt, 501, "", peer, "-"}},
      {"chunked to HTTP/1.0",
       post,
       ext,
       10,
       {{"Transfer-Encoding", "chunked"}},
       peer,
       {Route::Kind::extension, 0, "", peer, "", "http", true, true}},
      {"no Host in HTTP/1.1", get, "/a.html", 11, {}, peer, {std::nullopt, 400, "", peer, "-"}},
      {"no Host in HTTP/1.0", get, "/a.html", 10, {}, peer, {Static(), 0, "", peer, ""}},
      {"two Hosts",
       get,
       "/a.html",
       11,
       {{"Host", "127.0.0.1"}, {"Host", "127.0.0.1"}},
       peer,
       {std::nullopt, 400, "", peer, "-"}},
      {"an invalid Host",
       get,
       "/a.html",
       11,
       {{"Host", "a b"}},
       peer,
       {std::nullopt, 400, "", peer, "-"}},
      {"an absolute target names the host",
       get,
       "http://archiv.example:8080" + ext + "?x",
       11,
       {{"Host", "evil.example"}},
       peer,
       {Route::Kind::extension, 0, "", peer, "archiv.example:8080"}},
      // What only an extension request is refused for.
      {"a name not served",
       get,
       ext,
       11,
       {{"Host", "evil.example"}},
       peer,
       {std::nullopt, 421,
        "refused a request for the extension from 127.0.0.1: the host evil.example is not served here "
        "(--server-name names a served one)",
        peer, "evil.example"}},
      {"a name not served, for a file",
       get,
       "/a.html",
       11,
       {{"Host", "evil.example"}},
       peer,
       {Static(), 0, "", peer, "evil.example"}},
      {"another site's form",
       post,
       ext,
       11,
       {{"Host", "127.0.0.1:8080"}, {"Origin", "http://evil.example"}},
       peer,
       {std::nullopt, 403,
        "refused a cross-site POST from 127.0.0.1: Origin http://evil.example is not http://127.0.0.1:8080",
        peer, "127.0.0.1:8080"}},
      {"our own form",
       post,
       ext,
       11,
       {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080"}},
       peer,
       {Route::Kind::extension, 0, "", peer, "127.0.0.1:8080"}},
      // The forwarded headers, believed from a trusted proxy only.
      {"a trusted proxy",
       get,
       ext,
       11,
       {{"Host", "127.0.0.1:8080"},
        {"X-Forwarded-For", "203.0.113.5"},
        {"X-Forwarded-Proto", "https"},
        {"X-Forwarded-Host", "archiv.example"}},
       proxy,
       {Route::Kind::extension, 0, "", "203.0.113.5", "archiv.example", "https", false}},
      {"a trusted proxy with the port",
       get,
       ext,
       11,
       {{"Host", "archiv.example"},
        {"X-Forwarded-For", "203.0.113.5, 10.0.0.1"},
        {"X-Forwarded-Port", "8443"}},
       proxy,
       {Route::Kind::extension, 0, "", "203.0.113.5", "archiv.example:8443"}},
      {"a trusted proxy asking itself",
       get,
       "/healthz",
       11,
       {{"Host", "archiv.example:8080"}},
       proxy,
       {Route::Kind::health, 0, "", proxy, "archiv.example:8080"}},
      {"the cross-site rule on the forwarded origin",
       post,
       ext,
       11,
       {{"Host", "archiv.example"},
        {"X-Forwarded-Proto", "https"},
        {"Origin", "https://archiv.example"}},
       proxy,
       {Route::Kind::extension, 0, "", proxy, "archiv.example", "https", false}},
      {"anyone else's forwarded headers",
       get,
       ext,
       11,
       {{"Host", "127.0.0.1:8080"},
        {"X-Forwarded-For", "203.0.113.5"},
        {"X-Forwarded-Host", "evil.example"}},
       peer,
       {Route::Kind::extension, 0, "", peer, "127.0.0.1:8080"}},
  };

  TrustedProxies proxies;
  // Fatal on failure, because without this entry the proxy rows would fail for a reason that has
  // nothing to do with the policy.
  ASSERT_TRUE(proxies.Add(proxy));
  const ServedNames served("127.0.0.1", {"archiv.example"});
  // The tested extension stands second on purpose. Its routes must carry index 1, so an index
  // merely left at zero would be noticed.
  const std::vector<ExtensionMapping> extensions{{"/other.dll", "other.so"}, {ext, "qornisapi.so"}};
  for (const auto& c : cases) {
    // Names the row in each failure message, since all rows fail at the same source lines.
    SCOPED_TRACE(c.what);
    http::request<http::empty_body> request;
    request.method(c.method);
    request.target(c.target);
    request.version(c.version);
    // insert keeps an earlier field of the same name, where set would replace it. With set, the
    // rows with two Hosts or two Transfer-Encodings would send just one.
    for (const auto& [name, value] : c.headers) request.insert(name, value);
    // peer_trusted is worked out from the same list that is passed as trusted_proxies, so the two
    // cannot disagree within a row.
    const PolicyContext context{.peer_address = c.peer,
                                .peer_trusted = proxies.Trusts(c.peer),
                                .trusted_proxies = proxies,
                                .served_names = served,
                                .extensions = extensions,
                                .start_page = "/qornarchiv/login.html"};
    // base() is the header part of the message, so the decision cannot depend on a body.
    const Decision decision = DecideRequest(request.base(), context);
    const Expected& e = c.expected;
    if (e.route) {
      // Must be fatal: std::get on the wrong alternative throws. It also ends the whole test, so
      // the rows after a failing one are not run.
      ASSERT_TRUE(std::holds_alternative<Route>(decision.outcome));
      const Route& route = std::get<Route>(decision.outcome);
      EXPECT_EQ(route.kind, *e.route);
      if (route.kind == Route::Kind::extension) {
        EXPECT_EQ(route.extension, 1u);
      }
    } else {
      ASSERT_TRUE(std::holds_alternative<Refusal>(decision.outcome));
      const Refusal& refusal = std::get<Refusal>(decision.outcome);
      // The cast turns the status enum into a number, to match the plain numbers in the table.
      EXPECT_EQ(static_cast<unsigned>(refusal.status), e.status);
      // A missing log line and an empty one look the same after value_or, so the check below adds
      // that a line which is present must have text.
      EXPECT_EQ(refusal.error_log.value_or(""), e.error_log);
      if (refusal.error_log) {
        EXPECT_FALSE(refusal.error_log->empty());
      }
    }
    // Checked ahead of the client, because the continue below would skip it for rows whose client
    // stays unread. Only the chunked HTTP/1.0 request expects true.
    EXPECT_EQ(decision.must_close, e.must_close);
    // The dash is kept apart from the empty string, which stands for a client that was read but
    // sent no Host, as in the HTTP/1.0 rows.
    if (e.public_host == "-") {
      EXPECT_FALSE(decision.client);
      continue;
    }
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(decision.client);
    // Without X-Forwarded-For even a trusted proxy is itself the client: the row asking for
    // /healthz expects 10.0.0.1.
    EXPECT_EQ(decision.client->remote_address, e.remote_address);
    EXPECT_EQ(decision.client->public_host, e.public_host);
    EXPECT_EQ(decision.client->scheme, e.scheme);
    EXPECT_EQ(decision.client->port_known, e.port_known);
  }
}

// The counterpart of the table's "/?x=1" row, which is redirected because a start page is set
// there.
TEST(HostRequestPolicy, LeavesTheSitesAddressToTheStaticSiteWithoutAStartPage) {
  http::request<http::empty_body> request{http::verb::get, "/", 11};
  request.set(http::field::host, "127.0.0.1");
  TrustedProxies proxies;
  const ServedNames served("127.0.0.1", {});
  const std::vector<ExtensionMapping> extensions;
  // peer_trusted is left out and takes its default. The request has no forwarded headers, so
  // nothing here turns on it.
  const PolicyContext context{.peer_address = "127.0.0.1",
                              .trusted_proxies = proxies,
                              .served_names = served,
                              .extensions = extensions,
                              .start_page = ""};
  const Decision decision = DecideRequest(request.base(), context);
  ASSERT_TRUE(std::holds_alternative<Route>(decision.outcome));
  EXPECT_EQ(std::get<Route>(decision.outcome).kind, Route::Kind::static_file);
}

TEST(HostRequestPolicy, AnswersWhatTheParserCouldNotReadByItsError) {
  using http::error;
  // For bad_version the error alone does not settle the status, so the buffered request line is
  // looked at too. "HTTP/2.0" with its line end is a well-formed version and gives 505; "HTTP/1.x"
  // is malformed and gives 400, as does a line whose end has not arrived.
  const struct {
    boost::beast::error_code ec;
    std::string_view buffered;
    // nullopt means that no status belongs to the error, as when the connection was aborted or
    // timed out.
    std::optional<http::status> status;
  } cases[] = {
      {error::header_limit, "", http::status::request_header_fields_too_large},
      {error::body_limit, "", http::status::payload_too_large},
      {boost::asio::error::no_buffer_space, "", http::status::service_unavailable},
      {error::bad_version, "GET / HTTP/2.0\r\n", http::status::http_version_not_supported},
      {error::bad_version, "GET / HTTP/1.x\r\n", http::status::bad_request},
      {error::bad_version, "GET / HTTP/1.1", http::status::bad_request},
      {error::bad_method, "G@T / HTTP/1.1\r\n", http::status::bad_request},
      {error::bad_target, "", http::status::bad_request},
      {error::bad_field, "", http::status::bad_request},
      {error::bad_chunk, "", http::status::bad_request},
      {boost::asio::error::connection_aborted, "", std::nullopt},
      {boost::asio::error::timed_out, "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusForReadError(c.ec, c.buffered), c.status) << c.ec.message();
}

// A match needs the whole URL, followed by nothing or by a slash. "/a.dll/x/y" therefore finds
// index 0, while "/a.dllx" and "/b/c.dll.bak" share the prefix but go on with another character
// and find none.
TEST(HostRequestPolicy, FindsTheExtensionByItsUrlOrAPathBelowIt) {
  const std::vector<ExtensionMapping> extensions{{"/a.dll", "a.so"}, {"/b/c.dll", "c.so"}};
  const struct {
    std::string_view path;
    // Optional because 0 is a valid index and cannot double as "not found".
    std::optional<std::size_t> index;
  } cases[] = {
      {"/a.dll", 0},
      {"/a.dll/", 0},
      {"/a.dll/x/y", 0},
      {"/b/c.dll", 1},
      {"/a.dllx", std::nullopt},
      {"/a.dl", std::nullopt},
      {"/b/c.dll.bak", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionFor(c.path, extensions), c.index) << c.path;
}

}  // namespace
