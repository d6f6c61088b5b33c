// Behind a reverse proxy: from a --trusted-proxy the host believes
// X-Forwarded-For, -Proto and -Host (the client address in REMOTE_ADDR and the
// access log, the HTTPS variable, the site the cross-site check compares);
// from anyone else it ignores them. The trusted proxy is 127.0.0.2, an
// ordinary client 127.0.0.1.
#include <gtest/gtest.h>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

std::string Ask(unsigned short port, const char* from, const std::string& request) {
  RawClient client(port, from);
  EXPECT_TRUE(client.connected()) << from;
  client.Send(request);
  return client.ReadUntilClosed();
}

TEST(Forwarded, BelievesTheHeadersOnlyFromATrustedProxy) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath(), "--trusted-proxy",
                    "127.0.0.2/32", "--trusted-proxy", "10.0.0.0/8", "--server-name",
                    "qorn.example"});
  auto variable = [&](const char* from, const std::string& name, const std::string& headers) {
    std::string body = BodyOf(
        Ask(host.port(), from,
            "GET /echo?var=" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n"));
    auto value = body.find("value=");  // the echo answers "... found=1 value=VALUE"
    return value == std::string::npos ? body : body.substr(value + 6);
  };
  struct Case {
    const char* from;
    std::string variable, headers, expected;
  } cases[] = {
      {"127.0.0.2", "REMOTE_ADDR", "", "127.0.0.2"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 198.51.100.1, 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 203.0.113.7, 10.1.2.3\r\n",
       "203.0.113.7"},  // a chain of ours
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 10.1.2.3\r\n",
       "10.1.2.3"},  // only proxies of ours
      // Several lines are one list, in order: the proxy's own line, last, names the client.
      {"127.0.0.2", "REMOTE_ADDR",
       "X-Forwarded-For: 198.51.100.1\r\nX-Forwarded-For: 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 2001:DB8::7\r\n", "2001:db8::7"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: ::ffff:203.0.113.7\r\n", "203.0.113.7"},
      // What is no plain address names an unknown client, never the proxy.
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: not-an-address\r\n", "unknown"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: [203.0.113.5]\r\n", "unknown"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 203.0.113.5:1234\r\n", "unknown"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 203.0.113.005\r\n", "unknown"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: fe80::1%1\r\n", "unknown"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 203.0.113.7, \r\n", "unknown"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: 203.0.113.7, garbage, 10.1.2.3\r\n",
       "unknown"},
      {"127.0.0.2", "REMOTE_ADDR", "X-Forwarded-For: garbage, 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.0.1", "REMOTE_ADDR", "X-Forwarded-For: 203.0.113.7\r\n", "127.0.0.1"},
      {"127.0.0.2", "HTTPS", "", "off"},
      {"127.0.0.2", "HTTPS", "X-Forwarded-Proto: https\r\n", "on"},
      {"127.0.0.2", "HTTPS", "X-Forwarded-Proto: http\r\n", "off"},
      {"127.0.0.1", "HTTPS", "X-Forwarded-Proto: https\r\n", "off"},
      {"127.0.0.1", "HTTPS", "", "off"},
      {"127.0.0.2", "SERVER_NAME", "X-Forwarded-Host: qorn.example:8443\r\n", "qorn.example"},
      {"127.0.0.1", "SERVER_NAME", "X-Forwarded-Host: qorn.example:8443\r\n", "127.0.0.1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(variable(c.from, c.variable, c.headers), c.expected)
        << c.from << " " << c.variable << " " << c.headers;

  Ask(host.port(), "127.0.0.2",
      "GET /echo?echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: 203.0.113.9\r\n\r\n");
  ASSERT_EQ(host.Stop(), 0);
  std::string log = host.AccessLog();
  EXPECT_NE(log.find("203.0.113.9 - - ["), std::string::npos) << log;
}

// On one kept-alive connection from the proxy, a request refused before its
// forwarded headers are read is logged with the proxy's address, never with
// the client the connection's previous request came from.
TEST(Forwarded, ARefusedRequestIsNeverLoggedAsThePreviousRequestsClient) {
  ScratchFolder folder;
  HostProcess host({"--site", MakeTestSite(folder), "--trusted-proxy", "127.0.0.2", "--server-name",
                    "qorn.example"});
  {
    RawClient proxy(host.port(), "127.0.0.2");
    ASSERT_TRUE(proxy.connected());
    proxy.Send(
        "GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: qorn.example\r\nX-Forwarded-For: 203.0.113.9\r\n\r\n");
    EXPECT_EQ(StatusOf(proxy.ReadResponse()), 200);
    proxy.Send(
        "GET /qornarchiv/notes.txt HTTP/1.1\r\nHost: qorn.example/x\r\n\r\n");  // no valid host
    EXPECT_EQ(StatusOf(proxy.ReadResponse()), 400);
  }
  ASSERT_EQ(host.Stop(), 0);
  const std::string log = host.AccessLog();
  const std::string first = log.substr(0, log.find('\n') + 1), second = log.substr(first.size());
  EXPECT_EQ(first.rfind("203.0.113.9 - - [", 0), 0u) << log;
  EXPECT_EQ(second.rfind("127.0.0.2 - - [", 0), 0u) << log;
}

// Browser at https://qorn.example:8443, the proxy with "Host $host" (the port
// lost), "Host $http_host", or X-Forwarded-Host; the POST's Origin is compared
// with the scheme, name and port the client used.
TEST(Forwarded, TheCrossSiteCheckComparesWhatTheClientAddressed) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath(), "--trusted-proxy", "127.0.0.2",
                    "--server-name", "qorn.example"});
  auto post = [&](const char* from, const std::string& headers) {
    return StatusOf(Ask(host.port(), from,
                        "POST /echo?echo HTTP/1.1\r\n" + headers + "Content-Length: 3\r\n\r\nabc"));
  };
  const std::string tls = "X-Forwarded-Proto: https\r\n";
  const std::string origin = "Origin: https://qorn.example:8443\r\n";
  struct Case {
    const char* from;
    std::string headers;
    int status;
  } cases[] = {
      {"127.0.0.2", "Host: qorn.example\r\n" + tls + origin, 200},       // Host $host
      {"127.0.0.2", "Host: qorn.example:8443\r\n" + tls + origin, 200},  // Host $http_host
      {"127.0.0.2",
       "Host: 127.0.0.1:9000\r\nX-Forwarded-Host: qorn.example:8443\r\n" + tls + origin, 200},
      {"127.0.0.2", "Host: qorn.example\r\nX-Forwarded-Port: 8443\r\n" + tls + origin, 200},
      {"127.0.0.2", "Host: qorn.example\r\n" + tls + "Origin: https://qorn.example\r\n", 200},
      {"127.0.0.2", "Host: qorn.example\r\n" + tls + "Origin: https://evil.example:8443\r\n", 403},
      {"127.0.0.2", "Host: qorn.example\r\n" + origin, 403},  // the proxy did not say https
      {"127.0.0.2", "Host: qorn.example:8443\r\n" + tls + "Origin: https://qorn.example:9443\r\n",
       403},
      {"127.0.0.2", "Host: qorn.example\r\nX-Forwarded-Port: 9443\r\n" + tls + origin, 403},
      {"127.0.0.2", "Host: qorn.example\r\n" + tls + "Referer: https://evil.example/x\r\n", 403},
      // Not from the proxy: neither the forwarded scheme nor host are believed.
      {"127.0.0.1", "Host: 127.0.0.1\r\nX-Forwarded-Host: qorn.example:8443\r\n" + tls + origin,
       403},
      {"127.0.0.1", "Host: 127.0.0.1\r\n" + tls + "Origin: https://127.0.0.1\r\n", 403},
      {"127.0.0.1", "Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n", 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(post(c.from, c.headers), c.status) << c.from << "\n" << c.headers;
  ASSERT_EQ(host.Stop(), 0);
  EXPECT_NE(host.ErrorLog().find("Origin https://evil.example:8443 is not https://qorn.example"),
            std::string::npos)
      << host.ErrorLog();
}

// The shipped configuration trusts a proxy on the machine itself, so every
// local client (a browser on the server that a DNS-rebinding page points at
// the host) comes from a trusted address: the Host check holds for it all the
// same, on the host the proxy forwarded when it names one, else on Host.
TEST(Forwarded, TheHostCheckHoldsForATrustedProxyToo) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath(), "--trusted-proxy", "127.0.0.1",
                    "--trusted-proxy", "::1", "--server-name", "qorn.example"});
  const std::string own = "127.0.0.1:" + std::to_string(host.port());
  auto ask = [&](const char* from, const std::string& method, const std::string& headers) {
    return StatusOf(
        Ask(host.port(), from,
            method + " /echo?echo HTTP/1.1\r\n" + headers + "Content-Length: 3\r\n\r\nabc"));
  };
  struct Case {
    const char* from;
    std::string method, headers;
    int status;
  } cases[] = {
      {"127.0.0.1", "GET", "Host: evil.example\r\n", 421},
      // A save whose Origin matches the rebound name.
      {"127.0.0.1", "POST", "Host: evil.example\r\nOrigin: http://evil.example\r\n", 421},
      {"127.0.0.1", "GET", "Host: qorn.example\r\nX-Forwarded-Host: evil.example\r\n", 421},
      {"127.0.0.1", "GET", "Host: qorn.example\r\nX-Forwarded-Host: qorn.example/x\r\n", 421},
      {"127.0.0.1", "GET", "Host: " + own + "\r\n", 200},
      {"127.0.0.1", "GET", "Host: localhost\r\n", 200},
      {"127.0.0.1", "GET", "Host: qorn.example\r\n", 200},  // nginx's "Host $host"
      {"127.0.0.1", "POST", "Host: qorn.example\r\nOrigin: http://qorn.example\r\n", 200},
      {"127.0.0.1", "GET", "Host: 127.0.0.1:8080\r\nX-Forwarded-Host: qorn.example:8443\r\n", 200},
      {"127.0.0.1", "GET", "Host: evil.example\r\nX-Forwarded-Host: qorn.example:8443\r\n", 200},
      // Not from the proxy: its X-Forwarded-Host is ignored, the Host checked.
      {"127.0.0.2", "GET", "Host: evil.example\r\nX-Forwarded-Host: qorn.example\r\n", 421},
      {"127.0.0.2", "GET", "Host: qorn.example\r\nX-Forwarded-Host: evil.example\r\n", 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ask(c.from, c.method, c.headers), c.status) << c.from << " " << c.method << "\n"
                                                          << c.headers;
  ASSERT_EQ(host.Stop(), 0);
  EXPECT_NE(host.ErrorLog().find("from 127.0.0.1: the host evil.example is not served here"),
            std::string::npos)
      << host.ErrorLog();
  EXPECT_NE(host.ErrorLog().find("the host it names is no valid host"), std::string::npos)
      << host.ErrorLog();
}

TEST(Forwarded, RefusesATrustedProxyThatIsNoAddress) {
  for (std::string value : {"proxy.example", "127.0.0.1/33", "::1/129", "10.0.0.0/x", ""}) {
    std::string errors;
    EXPECT_EQ(RunHostToEnd({"--trusted-proxy", value}, errors), 2) << value;
    EXPECT_NE(errors.find("trusted-proxy"), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace http_test
