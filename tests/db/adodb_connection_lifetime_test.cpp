// The lifetime of pooled server connections, QORN_PG_CONNECTION_LIFETIME_SECONDS:
// which values it takes, and that a wrong one refuses every connect to a
// server, naming the variable, instead of passing for the default. The second
// suite runs in a process of its own with a wrong value (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "connection_lifetime.h"

namespace adodb_test {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionLifetime, TakesWholeSecondsFromOneToTenYearsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<std::chrono::seconds> lifetime;
  };
  const Case cases[] = {
      {nullptr, 300s},
      {"", 300s},
      {"1", 1s},
      {"300", 300s},
      {"315360000", 315360000s},  // ten years
      {"315360001", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"5m", std::nullopt},
      {"1.5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"+5", std::nullopt},
      {"0x10", std::nullopt},
      {"abc", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adodb::detail::ConnectionLifetimeFrom(c.text), c.lifetime)
        << (c.text ? c.text : "(absent)");
  }
}

constexpr const char* kRefused =
    "QORN_PG_CONNECTION_LIFETIME_SECONDS must be a whole number of at least 1";

class WrongConnectionLifetime : public ::testing::TestWithParam<Backend> {};

TEST_P(WrongConnectionLifetime, RefusesEveryConnectToAServerNamingTheVariable) {
  EXPECT_THROW(
      {
        try {
          adodb::ConnectionLifetime();
        } catch (const adodb::Error& e) {
          EXPECT_STREQ(e.what(), kRefused);
          throw;
        }
      },
      adodb::Error);
  const TestCatalogue catalogue(GetParam(), "CREATE TABLE zeugen (nr INTEGER)");
  adodb::Connection c;
  try {
    c.Open(adodb_test::TestClient(), catalogue.GoodSetting());
    ADD_FAILURE() << "opened";
  } catch (const adodb::Error& e) {
    EXPECT_STREQ(e.what(), kRefused);
  }
  EXPECT_FALSE(c.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(ServerBackends, WrongConnectionLifetime,
                         ::testing::Values(Backend::Postgres, Backend::Odbc),
                         [](const auto& param) { return std::string(NameOf(param.param)); });

// SQLite keeps no server login, so the setting does not concern it.
TEST(WrongConnectionLifetimeOnSqlite, LeavesSqliteOpening) {
  const TestCatalogue catalogue(Backend::Sqlite, "CREATE TABLE zeugen (nr INTEGER)");
  adodb::Connection c;
  c.Open(adodb_test::TestClient(), catalogue.GoodSetting());
  EXPECT_TRUE(c.IsOpen());
}

}  // namespace
}  // namespace adodb_test
