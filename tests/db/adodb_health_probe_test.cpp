// The health probe of the database client: which data sources it tries, with
// which of the settings it is handed, and what it costs while nothing failed.
// A data source's disk going away and coming back stands in for a server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "failure_memory.h"
#include "pool.h"

namespace adodb_test {
namespace {

constexpr const char* schema = "CREATE TABLE zeugen (nr INTEGER PRIMARY KEY)";

std::uint64_t Connects() { return adodb_test::TestClient().state().pool.Statistics().connects; }

bool Opens(const std::string& setting) {
  try {
    adodb::Connection connection;
    connection.Open(adodb_test::TestClient(), setting);
    return true;
  } catch (const adodb::Error&) {
    return false;
  }
}

// Each probe below stands a few seconds after the last failure: the failure
// memory, which would answer for the setting untried, has forgotten it.
void Probe(const std::vector<std::string>& held) {
  adodb_test::TestClient().state().failures.Clear();
  adodb_test::TestClient().ProbeFailedDataSources(held);
}

// Two data sources: quelle, whose file the tests take away, and andere, a
// copy of it that stays.
class HealthProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
    std::filesystem::copy_file(file, catalogue.folder() + "/zweiter.db");
    std::ofstream(catalogue.folder() + "/datenquellen", std::ios::app)
        << "quelle = sqlite:katalog.db\nandere = sqlite:zweiter.db\n";
  }

  TestCatalogue catalogue{Backend::Sqlite, schema};
  const std::filesystem::path file = catalogue.folder() + "/katalog.db";
  const std::filesystem::path away = catalogue.folder() + "/weg.db";
  const std::string quelle = catalogue.Setting("Quelle", catalogue.user(), catalogue.password());
  const std::string andere = catalogue.Setting("andere", catalogue.user(), catalogue.password());
};

TEST_F(HealthProbe, TriesOnlyFailedDataSourcesThatAHeldSettingNamesAndNothingWhileAllAnswer) {
  // Nothing held: nothing to try, and no contact comes of it.
  Probe({});
  EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::None);

  // While the last contact answered, a probe costs no connection.
  ASSERT_TRUE(Opens(andere));
  std::uint64_t before = Connects();
  Probe({quelle, andere});
  EXPECT_EQ(Connects(), before);

  std::filesystem::rename(file, away);  // quelle's disk is gone
  adodb_test::TestClient().state().pool.CloseAll();
  ASSERT_FALSE(Opens(quelle));
  ASSERT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Failed);

  // Only the good data source is held: the failed one cannot be tried, and
  // the good one is not taken for it.
  before = Connects();
  Probe({andere});
  EXPECT_EQ(Connects(), before);
  EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Failed);

  // The failed one is tried, once however many settings name it, and still fails.
  before = Connects();
  Probe({andere, quelle, quelle});
  EXPECT_EQ(Connects(), before + 1);
  EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Failed);

  std::filesystem::rename(away, file);
  before = Connects();
  Probe({andere, quelle});
  EXPECT_EQ(Connects(), before + 1);
  EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Answered);
}

TEST_F(HealthProbe, AWrongPasswordHeldIsAnAnswerOfTheDataSource) {
  const std::string wrong = catalogue.Setting("quelle", catalogue.user(), "falsch");
  std::filesystem::rename(file, away);
  ASSERT_FALSE(Opens(wrong));
  ASSERT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Failed);
  std::filesystem::rename(away, file);
  Probe({wrong});
  EXPECT_EQ(adodb_test::TestClient().LastDatabaseContact(), adodb::DatabaseContact::Answered);
}

}  // namespace
}  // namespace adodb_test
