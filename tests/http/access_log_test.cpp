// The access log: one Combined Log Format line per request, with the path but
// never a query string, a body or a header value that could hold a secret.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "host_process.h"
#include "raw_client.h"

namespace http_test {
namespace {

TEST(AccessLog, HoldsPathsInCombinedFormatButNoQueryBodyOrSecret) {
  ScratchFolder folder;
  HostProcess host({"--site", MakeTestSite(folder), "--extension",
                    "/qornarchiv/qornisapi.dll=" + RealExtensionPath()});
  const std::string secret = "Geheim123";
  Exchange(
      host.port(),
      "GET /qornarchiv/qornisapi.dll?Kommando=Anmelden&Servername=qorn&Nutzer=archivar&Passwort=" +
          secret +
          " HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: http://127.0.0.1/qornarchiv/login.html?Passwort=" +
          secret + "\r\nUser-Agent: Testbrowser \"1.0\"\r\nAuthorization: Basic " + secret +
          "\r\nCookie: s=" + secret + "\r\n\r\n");
  std::string body = "Kommando=Anmelden&Servername=qorn&Nutzer=archivar&Passwort=" + secret;
  Exchange(host.port(),
           "POST /qornarchiv/qornisapi.dll HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body);
  Exchange(host.port(), "GET /qornarchiv/notes.txt?Passwort=" + secret +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  Exchange(host.port(), "NONSENSE\r\n\r\n");
  ASSERT_EQ(host.Stop(), 0);  // the log is complete once the host has stopped

  std::string log = host.AccessLog();
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
  EXPECT_EQ(log.find("Kommando"), std::string::npos) << log;
  const std::regex line(
      R"re(127\.0\.0\.1 - - \[\d\d/\w{3}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\] "([^"]*)" (\d{3}) (\d+|-) "([^"]*)" "([^"]*)")re");
  std::vector<std::string> requests;
  std::istringstream lines(log);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    requests.push_back(match[1].str() + " " + match[2].str() + " " + match[4].str() + " " +
                       match[5].str());
  }
  std::vector<std::string> expected = {
      "GET /qornarchiv/qornisapi.dll HTTP/1.1 200 http://127.0.0.1/qornarchiv/login.html Testbrowser \\x221.0\\x22",
      "POST /qornarchiv/qornisapi.dll HTTP/1.1 200 - -",
      "GET /qornarchiv/notes.txt HTTP/1.1 200 - -",
      "- 400 - -",
  };
  // A line is written when its connection is done, and the client may have
  // its whole answer a moment before: the lines of one client's requests on
  // several connections can stand in any order.
  std::sort(requests.begin(), requests.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(requests, expected);
}

}  // namespace
}  // namespace http_test
