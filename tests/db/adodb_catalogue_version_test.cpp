// The schema version a catalogue records, as the database client reads it at
// each new connection on both backends, and the lines on the error stream
// when a data source stops answering and answers again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "catalogue_versions.h"
#include "failure_memory.h"
#include "pool.h"

namespace adodb_test {
namespace {

constexpr const char* schema = "CREATE TABLE zeugen (nr INTEGER PRIMARY KEY)";

class CatalogueVersion : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Postgres && !pgtest::Cluster::IsConfigured()) {
      GTEST_SKIP() << "QORN_PG_ENV is not set: run through ctest, which starts the cluster";
    }
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
    catalogue_.emplace(GetParam(), schema);
  }

  // Records VERSION the way qornadmin and its PostgreSQL script do.
  void Record(int version) {
    if (GetParam() == Backend::Sqlite) {
      catalogue_->RunDirectly("PRAGMA user_version = " + std::to_string(version));
    } else {
      catalogue_->RunDirectly("CREATE TABLE IF NOT EXISTS schemaversion (version integer NOT NULL);"
                              "GRANT SELECT ON schemaversion TO PUBLIC;"
                              "DELETE FROM schemaversion; INSERT INTO schemaversion VALUES (" +
                              std::to_string(version) + ")");
    }
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
  }

  // The message of the failing open, or "" when it opens.
  std::string OpenFailure() {
    try {
      adodb::Connection connection;
      connection.Open(adodb_test::TestClient(), catalogue_->GoodSetting());
      return "";
    } catch (const adodb::Error& error) {
      return error.what();
    }
  }

  std::optional<TestCatalogue> catalogue_;
};

TEST_P(CatalogueVersion, ServesACatalogueThatRecordsNoVersionOrAKnownOne) {
  EXPECT_EQ(OpenFailure(), "") << "a catalogue made elsewhere records no version";
  Record(0);
  EXPECT_EQ(OpenFailure(), "");
  Record(qorn_schema::kCatalogueVersion);
  EXPECT_EQ(OpenFailure(), "");
}

TEST_P(CatalogueVersion, RefusesANewerCatalogueWithAClearMessageOnTheErrorStream) {
  Record(999);
  testing::internal::CaptureStderr();
  const std::string failure = OpenFailure();
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string expected = "the catalogue has schema version 999, newer than this program knows (";
  EXPECT_EQ(failure.substr(0, expected.size()), expected) << failure;
  // The line names the names-file entry as the file spells it, not as the login typed it.
  EXPECT_EQ(errors.substr(0, std::string("qornisapi: data source KATALOG fails: ").size() + expected.size()),
            "qornisapi: data source KATALOG fails: " + expected)
      << errors;
  EXPECT_EQ(errors.find(catalogue_->password()), std::string::npos);
  Record(qorn_schema::kCatalogueVersion);
  EXPECT_EQ(OpenFailure(), "");
}

std::string BackendOf(const ::testing::TestParamInfo<Backend>& backend) { return std::string(NameOf(backend.param)); }
INSTANTIATE_TEST_SUITE_P(BothBackends, CatalogueVersion, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendOf);

TEST(DataSourceWatch, SaysOnceWhenADataSourceStopsAnsweringAndOnceWhenItAnswersAgain) {
  adodb_test::TestClient().state().pool.CloseAll();
  adodb_test::TestClient().state().failures.Clear();
  TestCatalogue catalogue(Backend::Sqlite, schema);
  const std::filesystem::path file = catalogue.folder() + "/katalog.db";
  const std::filesystem::path away = catalogue.folder() + "/weg.db";
  auto open = [&] {
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
    try {
      adodb::Connection connection;
      connection.Open(adodb_test::TestClient(), catalogue.Setting("quelle", catalogue.user(), catalogue.password()));
      return true;
    } catch (const adodb::Error&) {
      return false;
    }
  };
  std::ofstream(catalogue.folder() + "/datenquellen", std::ios::app) << "quelle = sqlite:katalog.db\n";

  testing::internal::CaptureStderr();
  ASSERT_TRUE(open());
  std::filesystem::rename(file, away);  // the catalogue's disk is gone
  EXPECT_FALSE(open());
  EXPECT_FALSE(open());
  std::filesystem::rename(away, file);
  EXPECT_TRUE(open());
  EXPECT_TRUE(open());
  // A wrong password is an answer from a data source that works.
  adodb_test::TestClient().state().failures.Clear();
  EXPECT_THROW(adodb::Connection().Open(adodb_test::TestClient(), catalogue.Setting("quelle", catalogue.user(), "falsch")), adodb::Error);
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(errors,
            "qornisapi: data source quelle fails: the SQLite catalogue cannot be opened: unable to open database file\n"
            "qornisapi: data source quelle answers again\n");
}

}  // namespace
}  // namespace adodb_test
