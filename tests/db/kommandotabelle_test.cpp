// The whole command table through the entry point: every command answers
// with a page for its own method and with the empty response for the other.
// Runs logged out: every page still has its head and foot.
#include <gtest/gtest.h>

#include <string>

#include "extension_double.h"

namespace {

using qorn_test::ExtensionDouble;

const std::string kEmptyResponse =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\nContent:\r\n\r\n";

struct CommandRow {
  const char* method;
  const char* kommando;
};

// The 25 rows of the site map, in the order they are tested.
const CommandRow kSiteMap[] = {
    {"POST", "Anmelden"},
    {"POST", "PersonAendern"},
    {"POST", "PersonAendernSpeichern"},
    {"POST", "PersonHinzufuegen"},
    {"POST", "PersonHinzufuegenSpeichern"},
    {"POST", "PersonSuchen"},
    {"POST", "PlanetAendern"},
    {"POST", "PlanetAendernSpeichern"},
    {"POST", "PlanetHinzufuegen"},
    {"POST", "PlanetHinzufuegenSpeichern"},
    {"POST", "PlanetSuchen"},
    {"POST", "RasseAendern"},
    {"POST", "RasseHinzufuegen"},
    {"POST", "RasseSuchen"},
    {"POST", "SchiffAendern"},
    {"POST", "SchiffHinzufuegen"},
    {"POST", "SchiffSuchen"},
    {"GET", "Anmelden"},
    {"GET", "Abmelden"},
    {"GET", "PersonAendernAuswaehlen"},
    {"GET", "PersonSuchenAuswaehlen"},
    {"GET", "PlanetAendernAuswaehlen"},
    {"GET", "PlanetSuchenAuswaehlen"},
    {"GET", "RasseSuchenAuswaehlen"},
    {"GET", "SchiffSuchenAuswaehlen"},
};

bool ServedFor(const std::string& method, const std::string& kommando) {
  for (const CommandRow& row : kSiteMap) {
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
  ASSERT_EQ(std::size(kSiteMap), 25u);
  for (const CommandRow& row : kSiteMap) {
    for (const std::string method : {"POST", "GET"}) {
      const std::string response = Request(method, row.kommando);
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
