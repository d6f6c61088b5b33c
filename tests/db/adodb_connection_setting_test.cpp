// Reading connection settings in the OLE DB syntax: keywords, quoting, blanks,
// and the settings the client refuses.
#include <gtest/gtest.h>

#include "connection_setting.h"

namespace adodb::detail {
namespace {

// The result of a parse or check, its reason also left in WHY for the cases to read.
template <typename Result>
Result Noting(Result checked, std::string& why) {
  why = checked.reason();
  return checked;
}

struct Accepted {
  const char* text;
  const char* data_source;
  const char* user;
  const char* password;
};

TEST(ConnectionSetting, ReadsTheKeywordsOfEveryAcceptedForm) {
  const Accepted cases[] = {
      // The login's own layout: no blank after the provider, "; " after each value.
      {"Provider=MSDAORA.1;Data Source=DB1; User ID=leser; Password=geheim; ", "DB1", "leser",
       "geheim"},
      {"provider=msdaora.1;DATA SOURCE=DB1;user id=leser;PASSWORD=geheim", "DB1", "leser",
       "geheim"},
      {"  Provider = MSDAORA.1 ;  Data Source =  DB 1  ; User ID=  leser ;Password=x", "DB 1",
       "leser", "x"},
      // Quoted values keep what they hold, quotes doubled inside.
      {"Provider=MSDAORA.1;Data Source=\"DB;2\"; User ID=leser; Password=p; ", "DB;2", "leser",
       "p"},
      {"Provider=MSDAORA.1;Data Source='a''b'; User ID=\"say \"\"hi\"\"\"; Password=' x '", "a'b",
       "say \"hi\"", " x "},
      {"Provider=MSDAORA.1;Data Source=DB1; User ID=u; Password=\"a;b=c\"; ", "DB1", "u", "a;b=c"},
      {"Provider=MSDAORA.1;Data Source=DB1; User ID=; Password=; ", "DB1", "", ""},
      // A keyword given twice takes its last value.
      {"Provider=MSDAORA.1;Data Source=A;Data Source=B;User ID=u;Password=p", "B", "u", "p"},
      // An unquoted value may hold quotes and '=' after its first character.
      {"Provider=MSDAORA.1;Data Source=D;User ID=o'neil;Password=a=b", "D", "o'neil", "a=b"},
  };
  for (const Accepted& c : cases) {
    std::string why;
    const auto setting = Noting(ParseConnectionSetting(c.text), why);
    ASSERT_TRUE(setting.has_value()) << c.text << ": " << why;
    EXPECT_EQ(setting->data_source, c.data_source) << c.text;
    EXPECT_EQ(setting->user, c.user) << c.text;
    EXPECT_EQ(setting->password, c.password) << c.text;
  }
}

TEST(ConnectionSetting, KeepsSemicolonInsideQuotesSoNoValueAddsAKeyword) {
  // A server name "X; Password=stolen" as the login quotes it.
  std::string why;
  const auto setting = Noting(
      ParseConnectionSetting(
          "Provider=MSDAORA.1;Data Source=\"X; Password=stolen\"; User ID=u; Password=real; "),
      why);
  ASSERT_TRUE(setting.has_value()) << why;
  EXPECT_EQ(setting->data_source, "X; Password=stolen");
  EXPECT_EQ(setting->password, "real");
}

TEST(ConnectionSetting, RefusesSettingsItCannotHonour) {
  const char* refused[] = {
      "",
      "Data Source=DB1; User ID=u; Password=p",                       // no provider
      "Provider=SQLOLEDB;Data Source=DB1; User ID=u; Password=p",     // another provider
      "Provider=MSDAORA.1; User ID=u; Password=p",                    // no data source
      "Provider=MSDAORA.1;Data Source=; User ID=u; Password=p",       // empty data source
      "Provider=MSDAORA.1;Data Source=DB1; Server=x; Password=p",     // unknown keyword
      "Provider=MSDAORA.1;Data Source=DB1; User ID=u; Password=\"p",  // quote not closed
      "Provider=MSDAORA.1;Data Source=\"DB1\"x; User ID=u",           // text after a quoted value
      "Provider=MSDAORA.1;Data Source; User ID=u",                    // keyword without '='
      "Provider=MSDAORA.1;Data Source=D;Initial Catalog=x",           // keyword of other providers
  };
  for (const char* text : refused) {
    std::string why;
    EXPECT_FALSE(Noting(ParseConnectionSetting(text), why).has_value()) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

TEST(ConnectionSetting, RefusesANulByteInAnyValueQuotedOrNot) {
  using namespace std::string_literals;
  // What the login builds from Passwort=%00, Nutzer=schreiber%00 and a data
  // source with a NUL: each would reach a C interface cut short at the NUL.
  const std::string refused[] = {
      "Provider=MSDAORA.1;Data Source=pg; User ID=schreiber; Password=\0; "s,
      "Provider=MSDAORA.1;Data Source=odbc; User ID=schreiber\0; Password=x; "s,
      "Provider=MSDAORA.1;Data Source=qorn\0x; User ID=u; Password=p; "s,
      "Provider=MSDAORA.1;Data Source=D; User ID=u; Password=\"a\0b\"; "s,
  };
  for (const std::string& text : refused) {
    std::string why;
    EXPECT_FALSE(Noting(ParseConnectionSetting(text), why).has_value()) << text;
    EXPECT_NE(why.find("NUL"), std::string::npos) << why;
  }
}

TEST(ConnectionSetting, NamesTheFaultWithoutQuotingAnyValue) {
  std::string why;
  ASSERT_FALSE(Noting(
      ParseConnectionSetting("Provider=MSDAORA.1;Data Source=D;Password=secret1;Colour=secret2"),
      why));
  EXPECT_EQ(why.find("secret"), std::string::npos) << why;
}

}  // namespace
}  // namespace adodb::detail
