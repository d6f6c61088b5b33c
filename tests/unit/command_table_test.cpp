// The whole command table through the entry point: every command answers
// with a page for its own method and with the empty response for the other.
// Runs logged out: every page still has its head and foot.
#include <gtest/gtest.h>

#include <string>

#include "extension_double.h"
#include "site_map.h"

namespace {

using qorn_test::ExtensionDouble;
using qorn_test::SiteCommand;
using qorn_test::SiteCommands;

const std::string kEmptyResponse =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\nContent:\r\n\r\n";

bool ServedFor(std::string_view method, std::string_view kommando) {
  for (const SiteCommand& row : SiteCommands()) {
    if (row.method == method && row.kommando == kommando) return true;
  }
  return false;
}

std::string Request(const std::string& method, const std::string& kommando) {
  const std::string parameters = "Kommando=" + kommando;
  const auto& extension = ExtensionDouble::Instance();
  return (method == "POST" ? extension.Post(parameters) : extension.Get(parameters)).Bytes();
}

TEST(CommandTable, EveryCommandAnswersOnlyForItsOwnMethod) {
  ASSERT_EQ(SiteCommands().size(), 25u);
  for (const SiteCommand& row : SiteCommands()) {
    for (const std::string method : {"POST", "GET"}) {
      const std::string response = Request(method, std::string(row.kommando));
      if (ServedFor(method, row.kommando)) {
        EXPECT_GT(response.size(), kEmptyResponse.size()) << method << " " << row.kommando;
        EXPECT_TRUE(response.ends_with("</BODY></HTML>")) << method << " " << row.kommando;
      } else {
        EXPECT_EQ(response, kEmptyResponse) << method << " " << row.kommando;
      }
    }
  }
}

}  // namespace
