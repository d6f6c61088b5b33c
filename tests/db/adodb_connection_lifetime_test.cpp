// The lifetime of pooled server connections, as a Client is made with it
// (ClientSettings::connection_lifetime): a connection to a server older than
// it is not handed out again, so the next page connects anew and the server
// checks the login; an SQLite connection keeps no server login and serves on.
// Which values the setting takes is the extension's reader's (tests/unit/settings_test).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "catalogue_versions.h"

namespace adodb_test {
namespace {

using namespace std::chrono_literals;

// Connections made through CLIENT while one page opens and closes one.
std::uint64_t ConnectsOfOnePage(adodb::Client& client, const TestCatalogue& catalogue) {
  const auto before = client.state().pool.Statistics().connects;
  adodb::Connection c;
  c.Open(client, catalogue.GoodSetting());
  EXPECT_TRUE(c.IsOpen());
  c.Close();
  return client.state().pool.Statistics().connects - before;
}

class ConnectionLifetime : public ::testing::TestWithParam<Backend> {};

TEST_P(ConnectionLifetime, APooledConnectionOlderThanTheClientsLifetimeIsReplaced) {
  const TestCatalogue catalogue(GetParam(), "CREATE TABLE zeugen (nr INTEGER)");
  adodb::Client client(qorn_schema::kCatalogueVersion,
                       {.names_file = std::nullopt, .connection_lifetime = 1s});
  EXPECT_EQ(ConnectsOfOnePage(client, catalogue), 1u);
  EXPECT_EQ(ConnectsOfOnePage(client, catalogue), 0u) << "within the lifetime the pool serves";
  std::this_thread::sleep_for(1200ms);
  const bool server = GetParam() != Backend::Sqlite;
  EXPECT_EQ(ConnectsOfOnePage(client, catalogue), server ? 1u : 0u)
      << (server ? "past the lifetime the server checks the login anew"
                 : "an SQLite file keeps no server login");
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, ConnectionLifetime,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::Odbc),
                         [](const auto& param) { return std::string(NameOf(param.param)); });

}  // namespace
}  // namespace adodb_test
