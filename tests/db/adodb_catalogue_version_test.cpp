// The lines on the error stream when a data source stops answering and
// answers again. (The schema version a catalogue records, as the client reads
// it at each new connection, is a case of the conformance suite,
// adodb_backends_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "failure_memory.h"
#include "pool.h"

namespace adodb_test {
namespace {

constexpr const char* schema = "CREATE TABLE zeugen (nr INTEGER PRIMARY KEY)";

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
      connection.Open(adodb_test::TestClient(),
                      catalogue.Setting("quelle", catalogue.user(), catalogue.password()));
      return true;
    } catch (const adodb::Error&) {
      return false;
    }
  };
  std::ofstream(catalogue.folder() + "/datenquellen", std::ios::app)
      << "quelle = sqlite:katalog.db\n";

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
  EXPECT_THROW(adodb::Connection().Open(adodb_test::TestClient(),
                                        catalogue.Setting("quelle", catalogue.user(), "falsch")),
               adodb::Error);
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(
      errors,
      "qornisapi: data source quelle fails: the SQLite catalogue cannot be opened: unable to open database file\n"
      "qornisapi: data source quelle answers again\n");
}

}  // namespace
}  // namespace adodb_test
