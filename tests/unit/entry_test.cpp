// The two exports through dlopen: the version record, the response format,
// dispatch by method and command, and the title-only pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expected_pages.h"
#include "extension_double.h"

namespace {

using qorn_test::ExtensionDouble;

// Drives the loaded extension through ExtensionDouble and compares its version record, raw
// response bytes and log data with expected values. Padded supplies the fixed-size description
// fields, while TitlePage and Response build the expected page and the full response around it.
// Most checks use RasseAendern, a command answered without a database, so the result depends only
// on dispatch and decoding.
const std::string kDescription = "Zelmora-Datenbank-ISAPI";

// The description has 23 characters, so Padded(80) ends in 57 NULs and Padded(256) in 233.
// Comparing the whole field also catches stray bytes behind the text.
std::string Padded(std::size_t size) {
  std::string field = kDescription;
  field.resize(size, '\0');
  return field;
}

using qorn_test::pages::Response;

std::string TitlePage(std::string_view title) { return qorn_test::pages::Page(title); }

TEST(GetExtensionVersion, ReportsVersionOneAndThePaddedDescription) {
  const HSE_VERSION_INFO& v = ExtensionDouble::Instance().Version();
  // The major version sits in the high word and the minor in the low one: 0x10000 is 1.0.
  EXPECT_EQ(v.dwExtensionVersion, 0x10000u);
  // The explicit length keeps the NULs in the string; without it the copy would end at the first
  // one.
  EXPECT_EQ(std::string(v.lpszExtensionDesc, sizeof v.lpszExtensionDesc), Padded(256));
}

TEST(HttpExtensionProc, AnswersAnEmptyPageInExactlySeventyThreeBytes) {
  const auto exchange = ExtensionDouble::Instance().Post("Kommando=Unbekannt");
  const std::string expected =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\nContent:\r\n\r\n";
  ASSERT_EQ(exchange.writes.size(), 1u);
  EXPECT_EQ(exchange.writes[0], expected);
  EXPECT_EQ(expected.size(), 73u);
  // An unknown command is still a success to the server: 1 is HSE_STATUS_SUCCESS, and the HTTP
  // status is 200.
  EXPECT_EQ(exchange.result, 1u);
  EXPECT_EQ(exchange.status, 200u);
  EXPECT_EQ(exchange.log_data, Padded(80));
}

TEST(HttpExtensionProc, WritesHeaderAndPageInOneCallWithThePageLength) {
  const auto exchange = ExtensionDouble::Instance().Post("Kommando=RasseAendern");
  ASSERT_EQ(exchange.writes.size(), 1u);
  const std::string page = TitlePage("Rasse &auml;ndern");
  EXPECT_EQ(exchange.writes[0], Response(page));
  EXPECT_EQ(exchange.log_data, Padded(80));
}

TEST(HttpExtensionProc, ServesTheFourTitleOnlyPages) {
  const struct {
    const char* body;
    const char* title;
  } cases[] = {
      {"Kommando=RasseAendern", "Rasse &auml;ndern"},
      {"Kommando=RasseHinzufuegen", "Rasse hinzuf&uuml;gen"},
      {"Kommando=SchiffAendern", "Raumschiff &auml;ndern"},
      {"Kommando=SchiffHinzufuegen", "Raumschiff hinzuf&uuml;gen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionDouble::Instance().PostPage(c.body), TitlePage(c.title)) << c.body;
  }
}

// Which requests run a handler: method and command compare exactly, the
// parameter name in any letter case, POST reads only the body, GET only the query.
TEST(HttpExtensionProc, DispatchesOnlyOnExactMethodAndCommand) {
  // Each refused row breaks one condition. The trailing space shows that values are not trimmed,
  // and the row with Nix first shows that the first Kommando decides, even when a later one would
  // match.
  const std::string page = TitlePage("Rasse &auml;ndern");
  const struct {
    const char* method;
    const char* query;
    const char* body;
    bool runs;
  } cases[] = {
      {"POST", "", "Kommando=RasseAendern", true},
      {"POST", "", "kommando=RasseAendern", true},
      {"POST", "", "KOMMANDO=RasseAendern&x=1", true},
      {"POST", "", "x=1&Kommando=RasseAendern", true},
      {"POST", "", "Kommando=rasseaendern", false},
      {"POST", "", "Kommando=RasseAendern ", false},
      {"POST", "Kommando=RasseAendern", "", false},
      {"GET", "Kommando=RasseAendern", "", false},
      {"post", "", "Kommando=RasseAendern", false},
      {"HEAD", "Kommando=RasseAendern", "Kommando=RasseAendern", false},
      {"PUT", "", "Kommando=RasseAendern", false},
      {"POST", "", "Kommando=Nix&Kommando=RasseAendern", false},
      {"POST", "", "", false},
  };
  for (const auto& c : cases) {
    const auto exchange = ExtensionDouble::Instance().Call(c.method, c.query, c.body);
    // A refused request must give the complete empty response, so the header is checked in both
    // outcomes.
    EXPECT_EQ(exchange.Bytes(), Response(c.runs ? page : "")) << c.method << " " << c.body;
    EXPECT_EQ(exchange.result, 1u);
  }
}

// As a signed 32-bit number 0x80000000 is -2147483648. The body text itself would run a handler,
// so the empty page shows that the count decided.
TEST(HttpExtensionProc, DecodesNoBodyWhoseCountIsNegative) {
  const auto exchange =
      ExtensionDouble::Instance().Call("POST", "", "Kommando=RasseAendern", 0x80000000u);
  EXPECT_EQ(exchange.Bytes(), Response(""));
}

TEST(HttpExtensionProc, DecodesOnlyTheBytesDeliveredWithTheRequest) {
  // Eight bytes of "Kommando=RasseAendern" are "Kommando": no command.
  const auto cut = ExtensionDouble::Instance().Call("POST", "", "Kommando=RasseAendern", 8);
  EXPECT_EQ(cut.Bytes(), Response(""));
  // The command text is 9 + 12 = 21 bytes long, so XYZ lies beyond the count. Reading it would
  // give the unknown command RasseAendernXYZ and an empty page.
  const auto whole = ExtensionDouble::Instance().Call("POST", "", "Kommando=RasseAendernXYZ", 21);
  EXPECT_EQ(whole.Page(), TitlePage("Rasse &auml;ndern"));
}

}  // namespace
