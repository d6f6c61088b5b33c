// What only the ODBC backend has: the login's user and password passed as
// UID and PWD in braces, so that no password adds a keyword, and data sources
// named by a DSN of odbc.ini as well as by a driver. Against PostgreSQL's
// ODBC driver and the test cluster.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "backends.h"
#include "failure_memory.h"
#include "odbc_connection_string.h"
#include "odbctest.h"
#include "pool.h"

namespace adodb_test {
namespace {

using adodb::Connection;
using adodb::Recordset;

TEST(OdbcConnectionString, BracesThePasswordAndTheUserWhereNeeded) {
  struct Case {
    const char* user;
    const char* password;
    const char* expected;
  };
  const Case cases[] = {
      {"leser", "geheim", "DSN=qorn;UID=leser;PWD={geheim};"},
      {"leser", "a;b=c", "DSN=qorn;UID=leser;PWD={a;b=c};"},
      {"leser", "}};PWD={x", "DSN=qorn;UID=leser;PWD={}}}};PWD={x};"},
      {"le;ser", "", "DSN=qorn;UID={le;ser};PWD={};"},
      {" leser", "p", "DSN=qorn;UID={ leser};PWD={p};"},
      {"a}b", "p", "DSN=qorn;UID={a}}b};PWD={p};"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adodb::detail::OdbcConnectionStringWithLogin("DSN=qorn", c.user, c.password),
              c.expected);
  }
  EXPECT_EQ(adodb::detail::OdbcConnectionStringWithLogin(" DSN=qorn; ", "u", "p"),
            "DSN=qorn;UID=u;PWD={p};");
}

class OdbcLogins : public ::testing::Test {
 protected:
  void SetUp() override {
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
  }
  void TearDown() override { adodb_test::TestClient().state().pool.CloseAll(); }

  static bool Opens(const std::string& setting) {
    Connection c;
    try {
      c.Open(adodb_test::TestClient(), setting);
      Recordset r;
      r.Open("select count(*) as n from zeugen", {}, c);
      return r.Field("n").AsInteger() == 1;
    } catch (const adodb::Error&) {
      return false;
    }
  }
  // The message of a failed open, or "opened".
  static std::string Failure(const std::string& setting) {
    try {
      Connection().Open(adodb_test::TestClient(), setting);
      return "opened";
    } catch (const adodb::Error& e) {
      return e.what();
    }
  }
};

TEST_F(OdbcLogins, APasswordWithSemicolonBraceAndEqualsLogsInAndAddsNoKeyword) {
  TestCatalogue catalogue(Backend::Odbc,
                          "CREATE TABLE zeugen (nr INTEGER); INSERT INTO zeugen VALUES (1)");
  const std::string role = catalogue.user() + "_b";
  const std::string password = "Ge}heim;Database=postgres;=x{";
  catalogue.RunDirectly("CREATE ROLE " + role +
                        " LOGIN PASSWORD 'Ge}heim;Database=postgres;=x{';"
                        "GRANT SELECT ON zeugen TO " +
                        role);
  EXPECT_TRUE(Opens(catalogue.Setting("katalog", role, password)));
  // Were the braces not doubled, this password would end its value and give
  // the right one as a second PWD.
  adodb_test::TestClient().state().failures.Clear();
  EXPECT_FALSE(Opens(catalogue.Setting("katalog", role, "falsch};PWD={" + password)));
  EXPECT_FALSE(Opens(catalogue.Setting("katalog", role, "falsch;PWD=" + password)));
  adodb_test::TestClient().state().pool.CloseAll();
  catalogue.RunDirectly("DROP OWNED BY " + role + "; DROP ROLE " + role);
}

TEST_F(OdbcLogins, ReachesADataSourceNamedInOdbcIni) {
  TestCatalogue catalogue(Backend::Odbc,
                          "CREATE TABLE zeugen (nr INTEGER); INSERT INTO zeugen VALUES (1)");
  const std::string dsn = "qorn_" + catalogue.user();
  const std::string folder = odbctest::UseTestConfiguration();
  {
    std::ofstream sources(folder + "/odbc.ini", std::ios::app);
    sources << odbctest::DsnSection(pgtest::Cluster::FromEnvironment(), dsn, catalogue.database());
  }
  std::ofstream(catalogue.folder() + "/datenquellen") << "katalog = odbc:DSN=" << dsn << "\n";
  EXPECT_TRUE(Opens(catalogue.GoodSetting()));
  EXPECT_FALSE(Opens(catalogue.Setting("katalog", catalogue.user(), "falsch")));
}

// PostgreSQL's driver says SQLSTATE 08001 for a wrong password as for a
// server that is down: such a connect says nothing of the data source, while
// the driver manager's own IM002 (no such DSN) says it does not work.
TEST_F(OdbcLogins, AFailedConnectCountsAgainstTheDataSourceOnlyWhenItsSqlstateSaysSo) {
  TestCatalogue catalogue(Backend::Odbc,
                          "CREATE TABLE zeugen (nr INTEGER); INSERT INTO zeugen VALUES (1)");
  std::ofstream(catalogue.folder() + "/datenquellen", std::ios::app)
      << "fehlt = odbc:DSN=qorn_gibt_es_nicht\n";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Opens(catalogue.GoodSetting()));
  EXPECT_EQ(Failure(catalogue.Setting("katalog", catalogue.user(), "falsch")),
            adodb::detail::login_refused_or_unreachable);
  EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Answered);
  EXPECT_EQ(Failure(catalogue.Setting("fehlt", catalogue.user(), catalogue.password())),
            "the ODBC driver manager knows no such data source or driver");
  EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Failed);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "qornisapi: data source fehlt fails: the ODBC driver manager knows no such data source or driver\n");
}

// The same on a server whose messages are German: nothing depends on the
// driver's words ("Passwort-Authentifizierung ... fehlgeschlagen").
TEST_F(OdbcLogins, AWrongLoginOnAServerThatSpeaksGermanIsNoFaultOfTheDataSource) {
  const TemporaryFolder dir;
  pgtest::OwnCluster server(dir.path + "/cluster");
  server.cluster().UseMessageLocale("de_DE.UTF-8");
  TestCatalogue::UseCluster(&server.cluster());
  {
    TestCatalogue catalogue(Backend::Odbc,
                            "CREATE TABLE zeugen (nr INTEGER); INSERT INTO zeugen VALUES (1)");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Opens(catalogue.GoodSetting()));
    for (const auto& [user, password] :
         {std::pair{catalogue.user(), std::string("falsch")},
          std::pair{std::string("niemand"), std::string("falsch")}}) {
      EXPECT_EQ(Failure(catalogue.Setting("katalog", user, password)),
                adodb::detail::login_refused_or_unreachable);
      EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Answered);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    adodb_test::TestClient().state().pool.CloseAll();
  }
  TestCatalogue::UseCluster(nullptr);
}

}  // namespace
}  // namespace adodb_test
