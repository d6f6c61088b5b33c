// Extension requests through the host: the client receives exactly the bytes
// the extension wrote, the request block carries the request, the server
// variables follow the buffer-size protocol, and cross-site posts are refused.
#include <gtest/gtest.h>

#include "expected_pages.h"
#include "host_process.h"
#include "isapi/isapi.h"
#include "raw_client.h"

namespace http_test {
namespace {

// The tests that load the real extension mount it at this address; those on the echo extension use
// the short /echo.
const std::string extension_url = "/qornarchiv/qornisapi.dll";

// Builds a complete form POST whose Content-Length is taken from the body, so the two cannot
// disagree. extra_headers is spliced in directly before Content-Length, so each header in it must
// bring its own "\r\n". No Origin or Referer is sent, which the cross-site check accepts as coming
// from a command-line client.
std::string Post(const std::string& target, const std::string& body,
                 const std::string& extra_headers = "") {
  return "POST " + target +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends neither a body nor a Connection header; the method parameter lets the same request go out
// as HEAD.
std::string Get(const std::string& target, const std::string& method = "GET") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string ExtensionResponse(std::string_view page) { return qorn_test::pages::Response(page); }

std::string TitleOnlyPage(std::string_view title) { return qorn_test::pages::Page(title); }

TEST(ExtensionRequest, PassesTheRealExtensionsBytesThroughUnchanged) {
  HostProcess host({"--extension", extension_url + "=" + RealExtensionPath()});
  struct Case {
    std::string request, expected;
  } cases[] = {
      {Post(extension_url, "Kommando=RasseAendern"),
       ExtensionResponse(TitleOnlyPage("Rasse &auml;ndern"))},
      {Post(extension_url, "Kommando=SchiffHinzufuegen"),
       ExtensionResponse(TitleOnlyPage("Raumschiff hinzuf&uuml;gen"))},
      {Post(extension_url, "Kommando=Unbekannt"), ExtensionResponse("")},
      {Get(extension_url + "?Kommando=RasseAendern"), ExtensionResponse("")},  // a POST command
      {Get(extension_url, "HEAD"), ExtensionResponse("")},
  };
  // Pins the bare response head to 73 bytes before it serves as an expected value. A changed
  // helper then ends the test here instead of shifting what the cases below compare with.
  ASSERT_EQ(ExtensionResponse("").size(), 73u);
  for (const auto& c : cases) EXPECT_EQ(Exchange(host.port(), c.request), c.expected) << c.request;
}

TEST(ExtensionRequest, DeliversSeveralWritesByteForByteAndClosesAfterThem) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath()});
  std::string expected = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
  // Each of the 256 byte values once, zero, CR and LF among them, so that any handling of the
  // output as text shows up.
  for (int i = 0; i < 256; ++i) expected += static_cast<char>(i);
  // 2 MiB of a repeating alphabet. As 26 divides no power of two, swapped blocks are noticed as
  // well as lost ones: 4096 % 26 is 14, so the next 4096-byte block starts 14 letters further on.
  for (std::size_t i = 0; i < 2 * 1024 * 1024; ++i) expected += static_cast<char>('a' + i % 26);
  RawClient client(host.port());
  // Keep-alive asked for, yet the host closes: the extension answers HTTP/1.0.
  client.Send("GET /echo?chunks HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n");
  std::string received = client.ReadUntilClosed();
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of over two million
  // bytes on a failure; the sizes are enough to see a truncation.
  EXPECT_TRUE(received == expected)
      << "received " << received.size() << " bytes, expected " << expected.size();
}

// A call the extension says waits on nothing runs on the connection's own
// network thread (the host's main thread with one network thread); one that
// may wait, and every call of an extension that does not say, on a worker.
TEST(ExtensionRequest, RunsACallThatWaitsOnNothingOnTheNetworkThreadAndEveryOtherOnAWorker) {
  HostProcess host(
      {"--extension", "/echo=" + EchoExtensionPath(), "--io-threads", "1", "--workers", "2"});
  // The third row repeats the first: the thread is chosen for each call anew, so one call on a
  // worker must not move the later ones there.
  const struct {
    const char* query;
    const char* ran_on;
  } cases[] = {{"thread", "network"}, {"thread&wait", "worker"}, {"thread", "network"}};
  for (const auto& c : cases) {
    std::string response = Exchange(host.port(), Get(std::string("/echo?") + c.query));
    EXPECT_EQ(StatusOf(response), 200) << c.query;
    EXPECT_EQ(BodyOf(response), c.ran_on) << c.query;
  }
}

TEST(ExtensionRequest, HandsOverMethodQueryPathBodyAndContentType) {
  ScratchFolder folder;
  // The extension itself needs no site; the folder is given so that path_translated has a root to
  // start from.
  std::string site = MakeTestSite(folder);
  HostProcess host({"--site", site, "--extension", "/echo=" + EchoExtensionPath()});
  // The escapes %E4, + and %26 must arrive undecoded, as decoding is the extension's business. The
  // body is 34 bytes long, so total and available both read 34.
  std::string body = "Suchparameter=%E4+x&Passwort=a%26b";
  std::string response = Exchange(host.port(), Post("/echo/mehr/pfad?echo", body));
  // The target splits in three: /echo selects the extension, /mehr/pfad is left over as path_info,
  // and the text after the question mark is the query. With available equal to total, the whole
  // body already lies in the request block. cbSize is compared with the structure as compiled into
  // this test, which ties the host to the same header layout.
  EXPECT_EQ(BodyOf(response),
            "cbSize=" + std::to_string(sizeof(EXTENSION_CONTROL_BLOCK)) +
                "\nversion=65536\nmethod=POST\nquery=echo\npath_info=/mehr/pfad\npath_translated=" +
                site + "/mehr/pfad\ncontent_type=application/x-www-form-urlencoded\ntotal=" +
                std::to_string(body.size()) + "\navailable=" + std::to_string(body.size()) +
                "\nreadclient=1/0\nbody=" + body);
}

TEST(ExtensionRequest, AnswersServerVariablesWithTheBufferSizeProtocol) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath()});
  std::string port = std::to_string(host.port());
  // Values as the request below must produce them. The Host header carries a port, yet SERVER_NAME
  // comes without it. A header's variable is its name in capitals with HTTP_ in front and
  // underscores for hyphens, so X-Archiv-Zeichen becomes HTTP_X_ARCHIV_ZEICHEN. ALL_HTTP lists the
  // headers in the order sent, one NAME:value per line.
  struct Case {
    std::string name, value;
  } cases[] = {
      {"REQUEST_METHOD", "GET"},
      {"QUERY_STRING", "var=QUERY_STRING"},
      {"SCRIPT_NAME", "/echo"},
      {"PATH_INFO", ""},
      {"SERVER_NAME", "127.0.0.1"},
      {"SERVER_PORT", port},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"CONTENT_LENGTH", "0"},
      {"HTTP_USER_AGENT", "Testbrowser/1.0"},
      {"HTTP_X_ARCHIV_ZEICHEN", "Qorn"},
      {"ALL_HTTP", "HTTP_HOST:127.0.0.1:" + port +
                       "\nHTTP_USER_AGENT:Testbrowser/1.0\nHTTP_X_ARCHIV_ZEICHEN:Qorn\n"},
  };
  for (const auto& c : cases) {
    std::string request = "GET /echo?var=" + c.name + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                          "\r\nUser-Agent: Testbrowser/1.0\r\nX-Archiv-Zeichen: Qorn\r\n\r\n";
    // The size reported includes the terminating zero: "GET" needs 4. The empty PATH_INFO
    // therefore needs 1 and counts as found, which sets it apart from an unknown variable.
    std::string needed = std::to_string(c.value.size() + 1);
    EXPECT_EQ(BodyOf(Exchange(host.port(), request)),
              "first=0 needed=" + needed + " short=0 found=1 value=" + c.value)
        << c.name;
  }
  // An unknown name reports a needed size of 0, so a caller can tell it from a variable that
  // merely did not fit.
  EXPECT_EQ(BodyOf(Exchange(host.port(), Get("/echo?var=NO_SUCH_VARIABLE"))),
            "first=0 needed=0 short=0 found=0 value=");
}

// The options that name extension settings reach the extension through its
// TakeExtensionSettings, from the command line and from a config file alike,
// and leave the host's environment, which the extension reads too, as it is.
TEST(ExtensionRequest, TheSettingOptionsReachTheExtensionHandedOverAndLeaveTheEnvironment) {
  ScratchFolder folder;
  const std::string names = folder.Write("datenquellen", "");
  // In the file the options stand without their dashes. The value of extension-setting contains an
  // equals sign itself, so the line must be split at the first one, leaving QORN_POOL_LIMIT=8
  // whole.
  const std::string config =
      folder.Write("host.conf", "extension-setting = QORN_POOL_LIMIT=8\nlogin-scope = browser\n");
  // Each row checks two separate channels: handed is what the extension was given, one NAME=value
  // per line, and environment_scope is what it finds in its environment. The row with process
  // handed over and browser in the environment shows that neither overwrites the other.
  // QORN_EMPTY= shows that an empty value is still handed over as a setting.
  struct Case {
    std::vector<std::string> options;
    std::map<std::string, std::string> environment;
    std::string handed;
    std::string environment_scope;  // QORN_LOGIN_SCOPE in the extension's environment
  } cases[] = {
      {{}, {}, "", "unset"},
      {{"--login-scope", "browser"}, {}, "QORN_LOGIN_SCOPE=browser\n", "unset"},
      {{"--login-scope=process"},
       {{"QORN_LOGIN_SCOPE", "browser"}},
       "QORN_LOGIN_SCOPE=process\n",
       "browser"},
      {{}, {{"QORN_LOGIN_SCOPE", "browser"}}, "", "browser"},
      {{"--extension-setting", "QORN_POOL_LIMIT=8", "--extension-setting=QORN_SESSION_LIMIT=5"},
       {},
       "QORN_POOL_LIMIT=8\nQORN_SESSION_LIMIT=5\n",
       "unset"},
      // The last of a name counts; --login-scope wins over a setting of its name.
      {{"--extension-setting", "QORN_POOL_LIMIT=8", "--extension-setting",
        "QORN_LOGIN_SCOPE=browser", "--extension-setting", "QORN_POOL_LIMIT=9", "--login-scope",
        "process"},
       {},
       "QORN_POOL_LIMIT=9\nQORN_LOGIN_SCOPE=process\n",
       "unset"},
      {{"--extension-setting", "QORN_DATASOURCES=anderswo", "--datasources", names},
       {},
       "QORN_DATASOURCES=" + names + "\n",
       "unset"},
      {{"--config", config}, {}, "QORN_POOL_LIMIT=8\nQORN_LOGIN_SCOPE=browser\n", "unset"},
      {{"--extension-setting", "QORN_EMPTY="}, {}, "QORN_EMPTY=\n", "unset"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--extension", "/echo=" + EchoExtensionPath()});
    // Options and environment are fixed when the process starts, so each row needs a host of its
    // own.
    HostProcess host(arguments, c.environment);
    EXPECT_EQ(BodyOf(Exchange(host.port(), Get("/echo?settings"))), c.handed) << c.handed;
    EXPECT_EQ(BodyOf(Exchange(host.port(), Get("/echo?env=QORN_LOGIN_SCOPE"))), c.environment_scope)
        << c.handed;
  }
}

TEST(ExtensionRequest, OffersNoSupportFunctionsAndAnswers500WhenNothingIsWritten) {
  HostProcess host({"--extension", "/echo=" + EchoExtensionPath()});
  EXPECT_EQ(BodyOf(Exchange(host.port(), Get("/echo?support"))), "support=0");
  // An extension that returns without writing must not leave the client with an empty answer; the
  // host supplies the 500.
  EXPECT_EQ(StatusOf(Exchange(host.port(), Get("/echo?nothing"))), 500);
}

// Every method alike: the extension logs in and out by GET as well.
TEST(ExtensionRequest, RefusesCrossSiteRequestsOfEveryMethodBeforeTheExtensionRuns) {
  HostProcess host({"--extension", extension_url + "=" + RealExtensionPath()});
  std::string port = std::to_string(host.port());
  std::string own = "127.0.0.1:" + port;
  std::string body = "Kommando=RasseAendern";
  std::string method = "POST";
  // Captures method by reference, so the loop below switches the request by assigning to it. GET
  // and HEAD carry their command in the query and have no body; POST carries it in the body with a
  // Content-Length.
  auto post = [&](const std::string& host_name, const std::string& headers) {
    if (method != "POST")
      return method + " " + extension_url +
             "?Kommando=RasseSuchenAuswaehlen HTTP/1.1\r\nHost: " + host_name + "\r\n" + headers +
             "\r\n";
    return "POST " + extension_url + " HTTP/1.1\r\nHost: " + host_name + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // The status holds for all three methods. 403 means the request came from another site, where
  // scheme, name and port must all agree: https or port 1 on our own address is foreign, and so is
  // the origin "null". The Referer counts when no Origin is sent. 421 means the Host names a site
  // not served here.
  struct Case {
    std::string host, headers;
    int status;
  } cases[] = {
      {own, "", 200},  // a command-line client
      {own, "Origin: http://" + own + "\r\n", 200},
      {"localhost:" + port, "Origin: http://localhost:" + port + "\r\n", 200},
      {own, "Referer: http://" + own + "/qornarchiv/login.html\r\n", 200},
      {own, "Sec-Fetch-Site: same-origin\r\nOrigin: http://" + own + "\r\n", 200},
      {own, "Origin: http://evil.example\r\n", 403},
      {own, "Origin: http://127.0.0.1:1\r\n", 403},
      {own, "Origin: https://" + own + "\r\n", 403},
      {own, "Origin: null\r\n", 403},
      {own, "Referer: http://evil.example/form.html\r\n", 403},
      {own, "Sec-Fetch-Site: cross-site\r\n", 403},
      {own, "Origin: http://" + own + "\r\nReferer: http://evil.example/\r\n",
       200},  // the Origin decides
      // A DNS-rebinding page: Origin and Host agree, but the name is not ours.
      {"evil.example:" + port, "Origin: http://evil.example:" + port + "\r\n", 421},
  };
  for (const char* each : {"POST", "GET", "HEAD"}) {
    method = each;
    for (const auto& c : cases) {
      std::string response = Exchange(host.port(), post(c.host, c.headers));
      EXPECT_EQ(StatusOf(response), c.status) << method << " " << c.host << " " << c.headers;
      // The page for RasseAendern has "Rasse" in its title, so finding the word in a refusal would
      // show that the extension ran after all.
      if (c.status != 200) {
        EXPECT_EQ(response.find("Rasse"), std::string::npos);
      }
    }
  }
  // The log is read after the host has ended, when no more lines can be added to it.
  ASSERT_EQ(host.Stop(), 0);
  // The log says why, naming sites only.
  EXPECT_NE(host.ErrorLog().find("Referer names http://evil.example, not http://" + own),
            std::string::npos)
      << host.ErrorLog();
  EXPECT_EQ(host.ErrorLog().find("form.html"), std::string::npos);
}

TEST(ExtensionRequest, ServesTheNamesGivenAsServerName) {
  HostProcess host(
      {"--extension", "/echo=" + EchoExtensionPath(), "--server-name", "Qorn.Example"});
  auto get = [&](const std::string& name) {
    return Exchange(host.port(),
                    "GET /echo?var=SERVER_NAME HTTP/1.1\r\nHost: " + name + "\r\n\r\n");
  };
  // Given as Qorn.Example and asked for as qorn.example:8080, the name must match without regard
  // to case or port, and SERVER_NAME holds it in small letters.
  EXPECT_TRUE(BodyOf(get("qorn.example:8080")).ends_with(" value=qorn.example"));
  EXPECT_EQ(StatusOf(get("other.example")), 421);
}

}  // namespace
}  // namespace http_test
