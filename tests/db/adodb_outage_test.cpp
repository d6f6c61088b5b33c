// A PostgreSQL server that goes away and comes back: pooled and open
// connections to it are discarded, opens fail while it is down, and succeed
// again once it returns; through libpq and through PostgreSQL's ODBC driver.
// The test runs a cluster of its own, so the shared test cluster keeps
// serving the other tests meanwhile.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "failure_memory.h"
#include "pool.h"

namespace adodb_test {
namespace {

using adodb::Connection;
using adodb::Recordset;

// How long the server may take to accept logins again after it was started;
// the failure memory alone holds a failed setting for three seconds.
constexpr auto recovery_deadline = std::chrono::seconds(30);

bool CanQuery(Connection& c) {
  try {
    Recordset r;
    r.Open("select count(*) as n from zeugen", {}, c);
    return r.Field("n").AsInteger() == 1;
  } catch (const adodb::Error&) {
    return false;
  }
}

class PostgresOutage : public ::testing::TestWithParam<Backend> {};

TEST_P(PostgresOutage, DiscardsLostConnectionsAndRecoversWhenTheServerReturns) {
  const TemporaryFolder dir;
  pgtest::OwnCluster server(dir.path + "/cluster");
  TestCatalogue::UseCluster(&server.cluster());
  {
    TestCatalogue catalogue(GetParam(),
                            "CREATE TABLE zeugen (nr INTEGER); INSERT INTO zeugen VALUES (1)");
    const std::string setting = catalogue.GoodSetting();
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();

    Connection held;
    held.Open(adodb_test::TestClient(), setting);
    {
      Connection pooled;
      pooled.Open(adodb_test::TestClient(), setting);
      ASSERT_TRUE(CanQuery(pooled));
    }  // now idle in the pool
    const auto before = adodb_test::TestClient().state().pool.Statistics();

    server.Restart();
    // The connection held across the restart fails its next call and is not pooled.
    EXPECT_FALSE(CanQuery(held));
    held.Close();
    // The idle one is found dead on take-out; the open connects anew.
    Connection fresh;
    ASSERT_NO_THROW(fresh.Open(adodb_test::TestClient(), setting));
    EXPECT_TRUE(CanQuery(fresh));
    EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().connects - before.connects, 1u);
    fresh.Close();

    server.Pause();
    Connection while_down;
    EXPECT_THROW(while_down.Open(adodb_test::TestClient(), setting), adodb::Error);
    EXPECT_FALSE(while_down.IsOpen());

    server.Resume();
    const auto deadline = std::chrono::steady_clock::now() + recovery_deadline;
    bool recovered = false;
    while (!recovered && std::chrono::steady_clock::now() < deadline) {
      Connection again;
      try {
        again.Open(adodb_test::TestClient(), setting);
        recovered = CanQuery(again);
      } catch (const adodb::Error&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
    EXPECT_TRUE(recovered);

    // A login that goes through forgets the failure remembered while the
    // server was down: the pages after it connect at once instead of being
    // refused by that failure for the rest of its few seconds.
    adodb_test::TestClient().state().pool.CloseAll();
    server.Pause();
    auto last_failure = std::chrono::steady_clock::now();
    EXPECT_THROW(Connection().Open(adodb_test::TestClient(), setting), adodb::Error);
    server.Resume();
    bool logged_in = false;
    while (!logged_in && std::chrono::steady_clock::now() < deadline + recovery_deadline) {
      Connection login;
      try {
        login.Open(adodb_test::TestClient(), setting, adodb::LoginCheck::Always);
        logged_in = true;
      } catch (const adodb::Error&) {
        last_failure = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    ASSERT_TRUE(logged_in);
    adodb_test::TestClient()
        .state()
        .pool.CloseAll();  // the page cannot take the login's connection
    Connection page;
    const bool still_remembered =
        std::chrono::steady_clock::now() - last_failure < std::chrono::seconds(3);
    if (still_remembered) {
      EXPECT_NO_THROW(page.Open(adodb_test::TestClient(), setting))
          << "refused by the failure remembered before the login";
    }
    adodb_test::TestClient().state().pool.CloseAll();
  }
  TestCatalogue::UseCluster(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ServerBackends, PostgresOutage,
                         ::testing::Values(Backend::Postgres, Backend::Odbc),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                           return param.param == Backend::Postgres ? std::string("Postgres")
                                                                   : std::string("Odbc");
                         });

}  // namespace
}  // namespace adodb_test
