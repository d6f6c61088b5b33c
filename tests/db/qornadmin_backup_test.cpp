// qornadmin backup, restore and upgrade as an operator runs them: the built
// program in a child process, on catalogue files the test reads back with
// SQLite itself, one of them written to by a saving thread all the while.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "accounts.h"
#include "catalogue_failure.h"
#include "catalogue_tools.h"
#include "catalogue_versions.h"
#include "sql_texts.h"
#include "sqlite_catalogue.h"

namespace {

namespace fs = std::filesystem;

// The schema version this build makes and upgrades to.
const std::string kCurrent = std::to_string(qorn_schema::kCatalogueVersion);

// The catalogue a writer saves to while it is backed up: each save adds two
// planets in one transaction, so a copy holding one of a pair without the
// other holds half a transaction.
constexpr int kFirstSavedPlanet = 10'000;

// Each test has a scratch directory with a catalogue path in it; the file itself comes from
// MakeDemo or MakePreviousVersion. Commands run in a child process, while Number and Mode look at
// the resulting files from this one.
class CatalogueBackup : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qornadmin-backup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    catalogue_ = dir_ / "katalog.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Standard input is empty here; the calls that pass a password use RunTool directly.
  qorn_test::ToolRun Run(const std::vector<std::string>& args) {
    return qorn_test::RunTool(QORNADMIN_PATH, args, "", dir_);
  }
  void MakeDemo() { qorn_db::CreateSqliteCatalogue(catalogue_, qorn_db::WithDemo::Yes); }

  // One number from FILE, read with SQLite itself; -1 when it cannot be read.
  static long long Number(const fs::path& file, const std::string& sql) {
    // Opens the file anew on each call, so it sees what is committed at that moment and not the
    // view of a connection held open.
    const adodb::admin::Rows rows = qorn_db::OpenExisting(file)->Read(sql);
    return rows.rows > 0 ? rows.cells[0].AsInteger() : -1;
  }
  static unsigned Mode(const fs::path& file) {
    // The mask drops the file type and keeps the permission bits, so a file for its owner alone
    // gives 0600. A missing file gives 0.
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
  }

  fs::path dir_;
  fs::path catalogue_;
};

TEST_F(CatalogueBackup, TheCopyHoldsEverySaveCommittedBeforeItAndNoHalfSaveWhileAWriterSaves) {
  MakeDemo();
  // Both are shared between the test and the writing thread, hence atomic: one counts finished
  // saves, the other ends the loop.
  std::atomic<int> committed_pairs{0};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // The thread has a connection of its own, as another program saving to the same file would.
    const auto db = qorn_db::OpenExisting(catalogue_);
    for (int pair = 0; !stop; ++pair) {
      // Pair 0 gets the numbers 10000 and 10001, pair 49 gets 10098 and 10099, so the saved
      // planets form one row without gaps.
      const int first = kFirstSavedPlanet + 2 * pair;
      // BEGIN IMMEDIATE takes the write lock at the start instead of at the first insert, and both
      // inserts become visible together at COMMIT.
      db->Run("BEGIN IMMEDIATE; INSERT INTO planeten (planet_id, bezeichnung) VALUES (" +
              std::to_string(first) +
              ", 'Neu'); INSERT INTO planeten (planet_id, bezeichnung) "
              "VALUES (" +
              std::to_string(first + 1) + ", 'Neu'); COMMIT");
      // Raised only after the commit, so the counter may lag behind the file but never run ahead
      // of it.
      committed_pairs = pair + 1;
    }
  });
  while (committed_pairs < 50) std::this_thread::yield();
  // Read before the backup starts: these pairs are certainly committed and have to be in the copy.
  const int before = committed_pairs;
  const auto copy = dir_ / "kopie.db";
  const auto run = Run({"backup", catalogue_.string(), copy.string()});
  const int after = committed_pairs;
  // The thread is stopped and joined before the first ASSERT, because a failed one returns at
  // once, and destroying a thread that is still joinable ends the program.
  stop = true;
  writer.join();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "backed up " + catalogue_.string() + " to " + copy.string() +
                         " (readable by its owner only)\n");

  const long long saved = Number(copy, "SELECT count(*) FROM planeten WHERE planet_id >= 10000");
  EXPECT_GE(saved, 2LL * before) << "a save committed before the backup began is missing";
  // One pair more than counted is allowed, as the writer may have committed it without having
  // raised the counter yet. With 50 pairs before and 80 after, the copy may hold from 100 to 162
  // planets.
  EXPECT_LE(saved, 2LL * (after + 1));
  EXPECT_EQ(saved % 2, 0) << "the copy holds half a save";
  // With 120 saved planets the highest number has to be 10119; a higher one would mean that an
  // earlier save is missing from the middle.
  EXPECT_EQ(Number(copy, "SELECT max(planet_id) FROM planeten"), kFirstSavedPlanet + saved - 1)
      << "the saves in the copy are not the first ones in a row";
  EXPECT_EQ(Number(copy, "SELECT count(*) FROM personen"),
            Number(catalogue_, "SELECT count(*) FROM personen"));
  EXPECT_EQ(Mode(copy), 0600u);
}

TEST_F(CatalogueBackup, TheCopyIsTheOwnersOnlyWhateverTheUmaskAndNeverOverwritesAFile) {
  MakeDemo();
  // The child inherits the umask. With 0 nothing is masked off, so 0600 can come only from the
  // program itself. The old value is put back before an ASSERT could leave the test.
  const mode_t previous = ::umask(0);
  const auto copy = dir_ / "kopie.db";
  const auto run = Run({"backup", catalogue_.string(), copy.string()});
  ::umask(previous);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Mode(copy), 0600u);

  // The same command again has to stop at the file that now exists.
  const auto again = Run({"backup", catalogue_.string(), copy.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "qornadmin: " + copy.string() + " already exists; not overwriting it\n");
  // With a source that does not exist, no empty target file may be left behind.
  const auto nothing = Run({"backup", (dir_ / "fehlt.db").string(), (dir_ / "neu.db").string()});
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir_ / "neu.db"));
}

TEST_F(CatalogueBackup, RestoreBringsBackTheBackedUpStateAlsoForConnectionsOpenMeanwhile) {
  MakeDemo();
  // The backup needs an account, since a restore without one is refused unless forced.
  qorn_db::AddAccount(*qorn_db::OpenExisting(catalogue_), "archivar", "geheim",
                      qorn_db::HashCost::Minimal);
  const auto copy = dir_ / "kopie.db";
  ASSERT_EQ(Run({"backup", catalogue_.string(), copy.string()}).exit_code, 0);
  const long long persons = Number(catalogue_, "SELECT count(*) FROM personen");

  const auto site = qorn_db::OpenExisting(catalogue_);  // as the site holds it open
  // Deletes through the connection that stays open, so that it has seen the emptied state before
  // the restore.
  site->Run(
      "DELETE FROM ehepartner; DELETE FROM geschwister; DELETE FROM raumschiffe;"
      "DELETE FROM personen WHERE person_no <> 100");
  ASSERT_EQ(Number(catalogue_, "SELECT count(*) FROM personen"), 1);

  const auto run = Run({"restore", copy.string(), catalogue_.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "restored " + catalogue_.string() + " from " + copy.string() + "\n");
  EXPECT_EQ(Number(catalogue_, "SELECT count(*) FROM personen"), persons);
  // Reads through the old connection on purpose: had the restore put a new file in place of the
  // old one, this connection would go on reading the old file.
  const adodb::admin::Rows seen = site->Read("SELECT count(*) FROM personen");
  ASSERT_EQ(seen.rows, 1u);
  EXPECT_EQ(seen.cells[0].AsInteger(), persons) << "the open connection still sees the old state";

  // The target need not exist; a catalogue made by the restore is for its owner alone, like a
  // backup.
  const auto fresh = dir_ / "neu.db";
  ASSERT_EQ(Run({"restore", copy.string(), fresh.string()}).exit_code, 0);
  EXPECT_EQ(Number(fresh, "SELECT count(*) FROM personen"), persons);
  EXPECT_EQ(Mode(fresh), 0600u);
}

// A backup without any account would leave a catalogue nobody can log in
// to: refused, and the catalogue left as it was, unless told --force. A file
// without the table konten is no catalogue at all, forced or not.
TEST_F(CatalogueBackup, RestoreOfABackupWithoutAnyAccountNeedsForce) {
  MakeDemo();
  qorn_db::AddAccount(*qorn_db::OpenExisting(catalogue_), "archivar", "geheim",
                      qorn_db::HashCost::Minimal);
  const auto empty = dir_ / "ohne-konten.db";
  // A proper catalogue with its sentinels, but without an account.
  qorn_db::CreateSqliteCatalogue(empty, qorn_db::WithDemo::No);
  const long long persons = Number(catalogue_, "SELECT count(*) FROM personen");

  const auto refused = Run({"restore", empty.string(), catalogue_.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "qornadmin: " + empty.string() +
                " holds no account, so after the restore nobody could log in; --force restores it "
                "anyway (then add one with qornadmin account add " +
                catalogue_.string() + " USER)\n");
  // Both counts show that the refusal came before anything was written to the target.
  EXPECT_EQ(Number(catalogue_, "SELECT count(*) FROM konten"), 1);
  EXPECT_EQ(Number(catalogue_, "SELECT count(*) FROM personen"), persons);
  // With a target that does not exist the refusal is the same, and no file may be made for it.
  const auto nowhere = Run({"restore", empty.string(), (dir_ / "neu.db").string()});
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir_ / "neu.db"));

  // The option is also accepted after the two paths.
  const auto forced = Run({"restore", empty.string(), catalogue_.string(), "--force"});
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(forced.out, "restored " + catalogue_.string() + " from " + empty.string() +
                            "\nit has no login yet: qornadmin account add " + catalogue_.string() +
                            " USER\n");
  EXPECT_EQ(Number(catalogue_, "SELECT count(*) FROM konten"), 0);
  // The one person is the sentinel of the backup, so the demo persons are really gone.
  EXPECT_EQ(Number(catalogue_, "SELECT count(*) FROM personen"), 1);

  // This file is a readable SQLite database with a table planeten, but without konten; --force
  // does not help here.
  const auto no_catalogue = dir_ / "fremd.db";
  qorn_db::ClaimNewFile(no_catalogue);
  qorn_db::OpenExisting(no_catalogue)->Run("CREATE TABLE planeten (planet_id INTEGER)");
  const auto foreign = Run({"restore", no_catalogue.string(), catalogue_.string(), "--force"});
  EXPECT_EQ(foreign.exit_code, 1);
  EXPECT_NE(foreign.err.find("is no catalogue (it has no table konten)"), std::string::npos)
      << foreign.err;
  // An unknown option is wrong use, exit code 2, unlike the refusals above with 1.
  EXPECT_EQ(Run({"restore", "--schnell", empty.string(), catalogue_.string()}).exit_code, 2);
}

// A catalogue as every earlier qornadmin made it: the tables of sqlite.sql,
// the sentinels and the demo rows, and no recorded version.
void MakePreviousVersion(const fs::path& file) {
  qorn_db::ClaimNewFile(file);
  const auto db = qorn_db::OpenExisting(file);
  // The journal mode is stored in the file itself, so later connections use it as well.
  db->Run("PRAGMA journal_mode=WAL");
  // The tables come first, then the sentinels, then the demo rows that fill them. The version is
  // not set, so it keeps SQLite's default of 0.
  db->Run(qorn_sql::kSqliteSchema);
  db->Run(qorn_sql::kSentinels);
  db->Run(qorn_sql::kDemoCatalogue);
}

TEST_F(CatalogueBackup, UpgradeBringsACatalogueOfThePreviousVersionToTheCurrentOne) {
  MakePreviousVersion(catalogue_);
  const long long persons = Number(catalogue_, "SELECT count(*) FROM personen");
  // Makes sure that the helper really gives an unversioned file; otherwise the upgrade would have
  // nothing to do.
  ASSERT_EQ(Number(catalogue_, "PRAGMA user_version"), 0);

  const auto run = Run({"upgrade", catalogue_.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "upgraded " + catalogue_.string() + " from schema version 0 to " + kCurrent + "\n");
  EXPECT_EQ(Number(catalogue_, "PRAGMA user_version"), qorn_schema::kCatalogueVersion);
  EXPECT_EQ(Number(catalogue_, "SELECT count(*) FROM personen"), persons);

  // A second run changes nothing and still succeeds, so an operator can repeat the command.
  const auto again = Run({"upgrade", catalogue_.string()});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out,
            catalogue_.string() + " has the current schema version " + kCurrent + " already\n");

  // A new catalogue is the same as an upgraded old one.
  const auto made = dir_ / "neu.db";
  // init has to record the version itself, or a new catalogue would count as version 0.
  ASSERT_EQ(Run({"init", made.string()}).exit_code, 0);
  EXPECT_EQ(Number(made, "PRAGMA user_version"), qorn_schema::kCatalogueVersion);
}

// From version 0 or 1 (no read-only mark in konten) the upgrade adds the
// mark: the logins there stay writing, and read-only ones can be added.
TEST_F(CatalogueBackup, UpgradeLetsTheLoginsOfAnOlderCatalogueBeReadOnly) {
  for (const int from : {0, 1}) {
    // The second round starts from a file made anew, since the first one was upgraded.
    fs::remove(catalogue_);
    MakePreviousVersion(catalogue_);
    {
      // The block closes this connection before the program opens the file in its own process.
      const auto db = qorn_db::OpenExisting(catalogue_);
      db->Run("PRAGMA user_version = " + std::to_string(from));
      qorn_db::AddAccount(*db, "archivar", "altes Passwort", qorn_db::HashCost::Minimal);
    }
    // Confirms the starting point: the konten table has no column nur_lesen yet.
    ASSERT_EQ(Number(catalogue_,
                     "SELECT count(*) FROM pragma_table_info('konten') WHERE name = 'nur_lesen'"),
              0);
    // Without the column a read-only login cannot be recorded, so the program refuses and names
    // the command that helps, rather than adding a login that may write.
    const auto refused = qorn_test::RunTool(
        QORNADMIN_PATH, {"account", "add", catalogue_.string(), "leser", "--read-only"}, "lesen\n",
        dir_);
    EXPECT_EQ(refused.exit_code, 1) << "from " << from;
    EXPECT_NE(refused.err.find("qornadmin upgrade"), std::string::npos) << refused.err;

    const auto run = Run({"upgrade", catalogue_.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The account from before the upgrade gets 0 in the new column and so keeps its right to
    // write.
    EXPECT_EQ(Number(catalogue_,
                     "SELECT count(*) FROM konten WHERE nutzer = 'archivar' AND nur_lesen = 0"),
              1)
        << "from " << from;
    const auto added = qorn_test::RunTool(
        QORNADMIN_PATH, {"account", "add", catalogue_.string(), "leser", "--read-only"}, "lesen\n",
        dir_);
    EXPECT_EQ(added.exit_code, 0) << added.err;
    // The list marks the read-only login and leaves the writing one bare.
    EXPECT_EQ(Run({"account", "list", catalogue_.string()}).out, "archivar\nleser (read-only)\n")
        << "from " << from;
  }
}

TEST_F(CatalogueBackup, UpgradeAndRestoreRefuseACatalogueOfANewerVersion) {
  MakeDemo();
  qorn_db::OpenExisting(catalogue_)->Run("PRAGMA user_version = 999");
  const auto run = Run({"upgrade", catalogue_.string()});
  EXPECT_EQ(run.exit_code, 1);
  // The expected text ends at the bracket, because the version after it changes with the build.
  EXPECT_NE(
      run.err.find(
          "qornadmin: the catalogue has schema version 999, newer than this qornadmin knows ("),
      std::string::npos)
      << run.err;
  EXPECT_EQ(Number(catalogue_, "PRAGMA user_version"), 999);

  // This catalogue has no account either, yet the version is what the message reports; the target
  // must not be created.
  const auto restored = Run({"restore", catalogue_.string(), (dir_ / "neu.db").string()});
  EXPECT_EQ(restored.exit_code, 1);
  EXPECT_NE(restored.err.find("has schema version 999, newer than this qornadmin knows"),
            std::string::npos)
      << restored.err;
  EXPECT_FALSE(fs::exists(dir_ / "neu.db"));
}

}  // namespace
