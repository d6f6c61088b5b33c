// The admin face's catalogue file: opened without a login, statements as
// given with their text in UTF-8, a prepared statement run again with new
// values, and the online copy of its pages.
#include "adodb/admin.h"  // first: the public header stands alone

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adodb_test_catalogue.h"

namespace adodb_test {
namespace {

using adodb::Value;
using adodb::admin::CatalogueFile;
using adodb::admin::FileSession;

constexpr const char* schema = "CREATE TABLE worte (nr INTEGER PRIMARY KEY, wort TEXT, mass REAL)";

TEST(FileSession, OpensAnExistingFileWithoutALoginAndNeverCreatesOne) {
  const TestCatalogue catalogue(Backend::Sqlite, schema);
  FileSession db(CatalogueFile(catalogue.database()));
  EXPECT_EQ(db.Read("SELECT count(*) FROM worte").cells.at(0).AsInteger(), 0);

  const std::string missing = catalogue.folder() + "/fehlt.db";
  try {
    FileSession none(CatalogueFile(missing));
    ADD_FAILURE() << "opened a missing file";
  } catch (const adodb::Error& error) {
    const std::string expected = "cannot open " + missing + ": ";
    EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected) << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(FileSession, RunsAPreparedStatementAgainAndCountsOnlyTheRowsItChanged) {
  const TestCatalogue catalogue(Backend::Sqlite, schema);
  FileSession db(CatalogueFile(catalogue.database()));
  adodb::admin::FileStatement insert =
      db.Prepare("INSERT INTO worte VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
  const Value first[] = {Value::Integer(1),
                         Value::Text("Gr\xC3\xBC\xC3\x9F"
                                     "e"),
                         Value::Real(1.5)};
  const Value second[] = {Value::Integer(2), Value::Null(), Value::Null()};
  EXPECT_EQ(insert.Run(first), 1);
  EXPECT_EQ(insert.Run(second), 1);
  EXPECT_EQ(insert.Run(first), 0) << "a conflict that did nothing changed no row";
  EXPECT_EQ(db.Prepare("UPDATE worte SET mass = 2").Run(), 2);

  const Value wanted[] = {Value::Integer(1)};
  const adodb::admin::Rows rows =
      db.Read("SELECT Nr, wort, mass FROM worte WHERE nr >= ?1 ORDER BY nr", wanted);
  ASSERT_EQ(rows.rows, 2u);
  EXPECT_EQ(rows.columns, (std::vector<std::string>{"nr", "wort", "mass"}));
  EXPECT_EQ(rows.cells[1].AsText(),
            "Gr\xC3\xBC\xC3\x9F"
            "e")
      << "UTF-8 both ways";
  EXPECT_EQ(rows.cells[2].kind(), Value::Kind::Real);
  EXPECT_TRUE(rows.cells[4].IsNull());
}

TEST(FileSession, SaysTheDatabasesOwnReasonAndEndsATransactionQuietly) {
  const TestCatalogue catalogue(Backend::Sqlite, schema);
  FileSession db(CatalogueFile(catalogue.database()));
  EXPECT_THROW(db.Run("INSERT INTO fehlt VALUES (1)"), adodb::Error);
  try {
    db.Prepare("SELECT * FROM fehlt");
    ADD_FAILURE() << "prepared";
  } catch (const adodb::Error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot prepare statement: no such table: fehlt");
  }
  db.Run("BEGIN; INSERT INTO worte (nr) VALUES (7)");
  db.RunQuietly("ROLLBACK");
  db.RunQuietly("ROLLBACK");  // none open: nothing said
  EXPECT_EQ(db.Read("SELECT count(*) FROM worte").cells.at(0).AsInteger(), 0);
}

TEST(FileSession, CopiesEveryPageIntoAnotherFile) {
  const TestCatalogue catalogue(Backend::Sqlite, schema);
  FileSession source(CatalogueFile(catalogue.database()));
  source.Run("INSERT INTO worte VALUES (1, 'eins', 1.0), (2, 'zwei', 2.0)");
  const std::string copy = catalogue.folder() + "/kopie.db";
  { std::ofstream made(copy); }
  FileSession target(CatalogueFile(copy));
  source.CopyPagesInto(target, std::chrono::seconds(5));
  EXPECT_EQ(target.Read("SELECT group_concat(wort) FROM worte").cells.at(0).AsText(), "eins,zwei");
}

TEST(FileSession, IsNoneForAServer) {
  EXPECT_FALSE(CatalogueFile("/tmp/katalog.db").IsServer());
  const adodb::admin::Location server =
      adodb::admin::ResolveLocation("postgresql://127.0.0.1:1/katalog", "/");
  ASSERT_TRUE(server.IsServer());
  EXPECT_THROW(FileSession{server}, adodb::Error);
}

}  // namespace
}  // namespace adodb_test
