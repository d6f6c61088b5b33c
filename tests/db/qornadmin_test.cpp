// qornadmin as its users run it: the built program in a child process, the
// password on its standard input, and the catalogue file it leaves behind,
// read with SQLite and logged in to through the database client.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include "adodb/adodb.h"
#include "catalogue_tools.h"
#include "catalogue_versions.h"

namespace {

// The client these tests open their connections through.
adodb::Client& TestClient() {
  // Built on the first call and then shared by the tests that log in, so they run against one
  // client object made for the catalogue version in kCatalogueVersion.
  static adodb::Client client(qorn_schema::kCatalogueVersion);
  return client;
}

namespace fs = std::filesystem;

using Outcome = qorn_test::ToolRun;

// Binary mode hands the bytes over unchanged, which the byte comparisons below need. A file that
// cannot be opened gives an empty string just as an empty file does; FileBytes relies on that for
// side files that may not exist.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives each test a directory of its own, so the tests share no catalogue. No SQLite handle stays
// open between calls: Query opens and closes its own, so qornadmin finds the file free of locks
// from here.
class QornAdmin : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's in this buffer, so the string must be writable
    // and may be copied to dir_ only after the call.
    std::string pattern = (fs::temp_directory_path() / "qornadmin-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Only the path is set here. The file appears with Init, and the tests that skip Init can
    // check that no catalogue came into being.
    catalogue_ = dir_ / "katalog.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs qornadmin with `args`, `input` as its standard input (not a terminal).
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
    return qorn_test::RunTool(QORNADMIN_PATH, args, input, dir_);
  }

  // ASSERT_EQ returns from the function it stands in, hence the void return type; a failure here
  // is recorded, but does not end the calling test.
  void Init(bool demo = false) {
    std::vector<std::string> args = {"init", catalogue_.string()};
    if (demo) args.emplace_back("--demo");
    ASSERT_EQ(Run(args).exit_code, 0);
  }

  // The stored hash of `user`, read with SQLite itself; empty when none.
  std::string HashOf(const std::string& user) {
    // The name goes into the SQL text as it is, so it must hold no single quote; the fixed names
    // used in these tests have none.
    return Query("SELECT passwort_hash FROM konten WHERE nutzer = '" + user + "'");
  }
  // The first column of the first row, as text; empty when there is none.
  std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    // Read-only keeps the check from changing what it looks at: a missing catalogue fails to open
    // instead of being created empty.
    if (sqlite3_open_v2(catalogue_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      // The order matters: a column may be read only once step has delivered a row, and a NULL
      // column comes back as a null pointer, which must not reach std::string. Bad SQL, no row and
      // NULL therefore all end as the empty string.
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      // Finalizing comes before closing, since sqlite3_close refuses a connection with a statement
      // still open. A null statement, left by a failed prepare, is accepted.
      sqlite3_finalize(statement);
    }
    // Outside the if because a failed open usually still hands back a handle that has to be
    // released; closing null does nothing.
    sqlite3_close(db);
    return value;
  }
  // False means either a wrong password or no stored hash, so an EXPECT_FALSE proves something
  // only beside an EXPECT_TRUE for the same account. The password is passed with its length.
  static bool Verifies(const std::string& hash, const std::string& password) {
    return !hash.empty() &&
           crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  }
  // Every byte qornadmin left on disk for the catalogue.
  std::string FileBytes() {
    // In WAL mode a fresh write may still sit in the -wal file alone, so searching the main file
    // would not be enough. Side files that are absent add nothing.
    std::string bytes;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      bytes += ReadFile(catalogue_.string() + suffix);
    return bytes;
  }

  fs::path dir_;
  fs::path catalogue_;
};

TEST_F(QornAdmin, InitCreatesACatalogueWithTheSentinelsInWalModeForItsOwnerOnly) {
  Init();
  // The only person is the sentinel, number 100, which the next check reads by its name.
  EXPECT_EQ(Query("SELECT count(*) FROM personen"), "1");
  EXPECT_EQ(Query("SELECT name FROM personen WHERE person_no = 100"), "Dummy");
  EXPECT_EQ(Query("SELECT bezeichnung FROM rassen WHERE rasse_id = 100 AND heimatwelt = 100"),
            "Dummy");
  EXPECT_EQ(Query("SELECT bezeichnung FROM planeten WHERE planet_id = 100"), "Dummy");
  EXPECT_EQ(Query("SELECT count(*) FROM konten"), "0");
  // WAL mode is recorded in the database file itself, so this new connection sees what init chose.
  EXPECT_EQ(Query("PRAGMA journal_mode"), "wal");
  // The mask leaves the nine permission bits and the special ones but drops the file type;
  // equality then means mode 0600, with nothing for group or others.
  EXPECT_EQ(fs::status(catalogue_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(QornAdmin, InitWithDemoLoadsTheDemoCatalogueWithEveryReferenceIntact) {
  Init(/*demo=*/true);
  // A lower bound, so the demo data can grow without changing the test. If the query fails, stoi
  // throws on the empty string and the test fails.
  EXPECT_GT(std::stoi(Query("SELECT count(*) FROM personen")), 30);
  EXPECT_EQ(Query("SELECT bezeichnung FROM planeten WHERE planet_id = 6"), "M\xC3\xA4renfeld");
  EXPECT_EQ(Query("SELECT count(*) FROM pragma_foreign_key_check"), "0");
}

TEST_F(QornAdmin, InitRefusesAnExistingFileAndLeavesItUntouched) {
  Init();
  // The account makes the file differ from a freshly made catalogue, so a second init that rebuilt
  // it would show in the byte comparison.
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "archivar"}, "erstes Passwort\n").exit_code,
            0);
  const std::string before = ReadFile(catalogue_);
  for (bool demo : {false, true}) {
    std::vector<std::string> args = {"init", catalogue_.string()};
    if (demo) args.emplace_back("--demo");
    const Outcome again = Run(args);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  }
  EXPECT_EQ(ReadFile(catalogue_), before);

  // SQLite takes a file of zero bytes for an empty database, so init has to refuse because the
  // path exists, not because of what the file holds.
  const fs::path empty = dir_ / "leer.db";
  // The unnamed stream creates the file and closes it in the same statement, before qornadmin
  // runs.
  std::ofstream{empty};
  EXPECT_EQ(Run({"init", empty.string()}).exit_code, 1);
  EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(QornAdmin, AccountAddStoresOnlyAHashOfThePasswordFromStandardInput) {
  Init();
  // The quote, semicolon and dashes would end an SQL literal and comment out the rest if the
  // password were pasted into a statement; the umlaut takes two bytes in UTF-8.
  const std::string password = "Gr\xC3\xBCn-Licht 7'; --";
  const Outcome added = Run({"account", "add", catalogue_.string(), "archivar"}, password + "\n");
  ASSERT_EQ(added.exit_code, 0) << added.err;
  EXPECT_TRUE(Verifies(HashOf("archivar"), password));
  // Fails to verify only if the line end was cut off before hashing; the check above shows that
  // the hash itself exists.
  EXPECT_FALSE(Verifies(HashOf("archivar"), password + "\n"));
  EXPECT_EQ(FileBytes().find(password), std::string::npos)
      << "the password is on disk in the clear";
  EXPECT_EQ(added.out.find(password), std::string::npos);
  EXPECT_EQ(added.err.find(password), std::string::npos);
}

// A pipe gives the first line; its line end, LF or CR LF, is not part of it.
TEST_F(QornAdmin, AccountAddTakesTheFirstLineWithoutItsLineEnd) {
  Init();
  struct Case {
    const char* user;
    const char* input;
    const char* password;
  };
  const Case cases[] = {
      {"lf", "eins\nzwei\n", "eins"},
      {"crlf", "eins\r\n", "eins"},
      {"ohne_zeilenende", "eins", "eins"},
      {"blanks", " mit Leerzeichen \n", " mit Leerzeichen "},
  };
  // Each case has its own user because adding an existing name is refused.
  for (const Case& c : cases) {
    ASSERT_EQ(Run({"account", "add", catalogue_.string(), c.user}, c.input).exit_code, 0) << c.user;
    EXPECT_TRUE(Verifies(HashOf(c.user), c.password)) << c.user;
  }
}

TEST_F(QornAdmin, AccountChangeReplacesThePasswordAndRemoveDeletesTheAccount) {
  Init();
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "zweite"}, "alt\n").exit_code, 0);
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "archivar"}, "alt\n").exit_code, 0);
  // zweite was added first yet is listed second: the list goes by name, not by order of adding.
  EXPECT_EQ(Run({"account", "list", catalogue_.string()}).out, "archivar\nzweite\n");

  // Both accounts start with the password alt, so a change that missed its user filter would show
  // up at zweite below.
  ASSERT_EQ(Run({"account", "change", catalogue_.string(), "archivar"}, "neu\n").exit_code, 0);
  EXPECT_TRUE(Verifies(HashOf("archivar"), "neu"));
  EXPECT_FALSE(Verifies(HashOf("archivar"), "alt"));
  EXPECT_TRUE(Verifies(HashOf("zweite"), "alt")) << "another account changed with it";

  ASSERT_EQ(Run({"account", "remove", catalogue_.string(), "archivar"}).exit_code, 0);
  // An empty result could also come from a failed query; the list that follows confirms that the
  // account is gone and the other one remains.
  EXPECT_EQ(HashOf("archivar"), "");
  EXPECT_EQ(Run({"account", "list", catalogue_.string()}).out, "zweite\n");
}

// --read-only marks the login, account list shows the mark, change switches
// it without touching the password; a catalogue whose konten predates the
// mark refuses read-only and lists every login as writing.
TEST_F(QornAdmin, AccountsCanBeReadOnlyAndSwitchedBack) {
  Init();
  ASSERT_EQ(
      Run({"account", "add", catalogue_.string(), "leser", "--read-only"}, "lesen\n").exit_code, 0);
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "schreiber"}, "schreiben\n").exit_code, 0);
  EXPECT_EQ(Run({"account", "list", catalogue_.string()}).out, "leser (read-only)\nschreiber\n");
  // Taken before the switches, to be compared after them: hashing the same password again would
  // give a new salt and so a different string.
  const std::string hash = HashOf("leser");
  struct Step {
    std::vector<std::string> args;
    std::string listed;
  } steps[] = {
      {{"account", "change", catalogue_.string(), "leser", "--read-write"}, "leser\nschreiber\n"},
      {{"account", "change", catalogue_.string(), "schreiber", "--read-only"},
       "leser\nschreiber (read-only)\n"},
      {{"account", "change", catalogue_.string(), "leser", "--read-only"},
       "leser (read-only)\nschreiber (read-only)\n"},
  };
  // The steps build on each other and must keep their order: leser starts marked and loses the
  // mark, schreiber gains it, then leser gets it back, leaving both marked.
  for (const Step& step : steps) {
    // No input is passed, so switching the mark has to work without a password on standard input.
    const Outcome changed = Run(step.args);
    EXPECT_EQ(changed.exit_code, 0) << changed.err;
    EXPECT_EQ(Run({"account", "list", catalogue_.string()}).out, step.listed)
        << step.args[3] << step.args[4];
  }
  EXPECT_EQ(HashOf("leser"), hash) << "switching the mark keeps the password";
  EXPECT_EQ(Run({"account", "change", catalogue_.string(), "niemand", "--read-only"}).exit_code, 1);

  // Dropping the column turns this catalogue into one from before the mark. Both logins were
  // marked read-only at this point, so the plain list below shows that the missing column counts
  // as writing.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(catalogue_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE konten DROP COLUMN nur_lesen", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before qornadmin runs again, so that the test's own connection cannot stand in its way.
  sqlite3_close(db);
  EXPECT_EQ(Run({"account", "list", catalogue_.string()}).out, "leser\nschreiber\n");
  const Outcome refused =
      Run({"account", "add", catalogue_.string(), "neu", "--read-only"}, "neu\n");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("cannot be read-only"), std::string::npos) << refused.err;
  // The same name is now accepted, which also shows that the refused attempt left no account
  // behind.
  EXPECT_EQ(Run({"account", "add", catalogue_.string(), "neu"}, "neu\n").exit_code, 0);
}

TEST_F(QornAdmin, AccountLogsInThroughTheDatabaseClient) {
  Init(/*demo=*/true);
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "archivar"}, "Sternenstaub\n").exit_code,
            0);
  // The file maps the data source name qorn to the catalogue lying beside it. The stream closes at
  // the end of its statement, so the line is on disk before the client looks. The environment
  // variable belongs to the whole process, so each test that logs in sets it anew.
  const fs::path names = dir_ / "datenquellen";
  std::ofstream(names) << "qorn = sqlite:katalog.db\n";
  ::setenv("QORN_DATASOURCES", names.c_str(), 1);

  adodb::Connection connection;
  ASSERT_NO_THROW(connection.Open(
      TestClient(),
      "Provider=MSDAORA.1;Data Source=qorn; User ID=archivar; Password=Sternenstaub; "));
  adodb::Recordset planets;
  planets.Open("select bezeichnung PLbezeichnung from planeten where planet_id = ?",
               {adodb::Value::Integer(6)}, connection);
  ASSERT_FALSE(planets.IsEOF());
  // The catalogue holds the letter as the two bytes C3 A4; the client hands it out as the single
  // byte E4.
  EXPECT_EQ(planets.Field("PLbezeichnung").AsText(), "M\xE4renfeld");  // Windows-1252 at the client
  planets.Close();
  connection.Close();

  // Same source and user as the login that just worked, so the password is the only thing left to
  // cause the error.
  adodb::Connection refused;
  EXPECT_THROW(
      refused.Open(TestClient(),
                   "Provider=MSDAORA.1;Data Source=qorn; User ID=archivar; Password=falsch; "),
      adodb::Error);
}

// The login page sends its fields in Windows-1252 and the client turns them
// into UTF-8 before the password is checked: a password of characters beyond
// the code page, or with a control character, could never log in, so
// account add and account change refuse it and leave the account as it was.
TEST_F(QornAdmin, PasswordsTheLoginPageCannotSendAreRefused) {
  Init();
  // Gives the change command an existing account to work on; its hash must outlast every refused
  // attempt.
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "archivar"}, "geheim\n").exit_code, 0);
  const std::string hash = HashOf("archivar");
  struct Case {
    const char* what;
    std::string password;
    const char* message;
  };
  // U+0161 has a place in Windows-1252 at 0x9A and U+0162 has none, so the check must go past the
  // first good letter. The NUL case passes its length, 3 + 1 + 3 = 7, or the string would stop at
  // the NUL. The DEL literal is split because the e after \x7F would be read as another hex digit.
  const Case cases[] = {
      {"Cyrillic", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-1", "outside Windows-1252"},
      {"Greek after Latin", "Gr\xC3\xBCn\xCE\xA9", "outside Windows-1252"},
      {"U+0080, whose byte 0x80 is the euro sign", "a\xC2\x80", "outside Windows-1252"},
      {"U+0161 ok, U+0162 not", "\xC5\xA1\xC5\xA2", "outside Windows-1252"},
      {"an emoji", "Stern\xF0\x9F\x8C\x9F", "outside Windows-1252"},
      {"a tab", "geh\teim", "control character"},
      {"a carriage return inside", "geh\reim", "control character"},
      {"a NUL byte", std::string("geh\0eim", 7), "control character"},
      {"DEL",
       "geh\x7F"
       "eim",
       "control character"},
      {"U+0081, the code page's gap at 0x81", "geh\xC2\x81", "control character"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"add", "change"}) {
      // add gets a name that is free and change one that exists, so neither can fail over the
      // account instead of the password.
      const std::string user = std::string(command) == "add" ? "neu" : "archivar";
      const Outcome outcome =
          Run({"account", command, catalogue_.string(), user}, c.password + "\n");
      EXPECT_EQ(outcome.exit_code, 1) << command << ": " << c.what;
      EXPECT_NE(outcome.err.find(c.message), std::string::npos)
          << command << ": " << c.what << ": " << outcome.err;
      EXPECT_EQ(outcome.err.find(c.password), std::string::npos)
          << "the message shows the password";
    }
  }
  EXPECT_EQ(HashOf("archivar"), hash) << "a refused change replaced the password";
  // neu is absent although add was tried with it once per case.
  EXPECT_EQ(Run({"account", "list", catalogue_.string()}).out, "archivar\n");

  const Outcome cyrillic_user =
      Run({"account", "add", catalogue_.string(), "\xD0\x90\xD0\xB4\xD0\xBC"}, "geheim\n");
  // A bad user name is an error in the arguments and ends with 2, while a bad password, read from
  // standard input, ends with 1.
  EXPECT_EQ(cyrillic_user.exit_code, 2);
  EXPECT_NE(cyrillic_user.err.find("outside Windows-1252"), std::string::npos) << cyrillic_user.err;
}

// The edge of the code page the other way: the letters of 0x80..0x9F and of
// the upper half are taken, and the login sending their Windows-1252 bytes opens.
TEST_F(QornAdmin, APasswordOfWindows1252LettersLogsInWithTheBytesTheLoginPageSends) {
  Init();
  // "€ŒŸÿßÄ ‚„…‰ 1" in UTF-8, and the same in Windows-1252.
  const std::string utf8 =
      "\xE2\x82\xAC\xC5\x92\xC5\xB8\xC3\xBF\xC3\x9F\xC3\x84 "
      "\xE2\x80\x9A\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xB0 1";
  // One byte for each character: the euro sign is E2 82 AC above and 80 here, and the capital Y
  // with diaeresis is C5 B8 above and 9F here. There is no semicolon in it, which would end the
  // field in the connection string.
  const std::string windows1252 = "\x80\x8C\x9F\xFF\xDF\xC4 \x82\x84\x85\x89 1";
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "archiv\xC3\xA4r"}, utf8 + "\n").exit_code,
            0);
  // This account gets the password through change and the other through add, so both commands are
  // covered.
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "zweite"}, "erst\n").exit_code, 0);
  const Outcome changed = Run({"account", "change", catalogue_.string(), "zweite"}, utf8 + "\n");
  ASSERT_EQ(changed.exit_code, 0) << changed.err;
  const fs::path names = dir_ / "datenquellen";
  std::ofstream(names) << "qorn = sqlite:katalog.db\n";
  ::setenv("QORN_DATASOURCES", names.c_str(), 1);
  // The first name was added with C3 A4 and logs in with E4, so the user name is converted like
  // the password.
  for (const std::string user : {"archiv\xE4r", "zweite"}) {
    adodb::Connection connection;
    EXPECT_NO_THROW(connection.Open(
        TestClient(),
        "Provider=MSDAORA.1;Data Source=qorn; User ID=" + user + "; Password=" + windows1252 + "; ",
        adodb::LoginCheck::Always))
        << user;
  }
}

TEST_F(QornAdmin, RefusesWrongUseWithAClearMessageAndAnExitStatus) {
  Init();
  ASSERT_EQ(Run({"account", "add", catalogue_.string(), "archivar"}, "geheim\n").exit_code, 0);
  const std::string db = catalogue_.string();
  const std::string missing = (dir_ / "fehlt.db").string();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    const char* message;
  };
  // Exit status 2 stands for a wrong call, bad user names included; 1 for a call that is well
  // formed but fails on the catalogue or the password. No input at all and an empty line get
  // different messages. The lengths lie one past their limits, 129 over 128 and 1025 over 1024,
  // and the byte FF cannot occur in UTF-8.
  const Case cases[] = {
      {{}, "", 2, "Usage:"},
      {{"frob"}, "", 2, "unknown command frob"},
      {{"account"}, "", 2, "add, change, remove or list"},
      {{"account", "frob", db}, "", 2, "unknown command account frob"},
      {{"init"}, "", 2, "expected 1 argument"},
      {{"init", db, "--schnell"}, "", 2, "unknown option --schnell"},
      {{"account", "add", db}, "", 2, "expected 2 argument"},
      {{"account", "add", db, "archivar"}, "anders\n", 1, "exists already"},
      {{"account", "add", db, "neu"}, "", 1, "no password on standard input"},
      {{"account", "add", db, "neu"}, "\n", 1, "the password is empty"},
      {{"account", "add", db, "neu"}, "\xFF\xFE\n", 1, "not UTF-8"},
      {{"account", "add", db, "mit\ttab"}, "geheim\n", 2, "control character"},
      {{"account", "add", db, " vorn"}, "geheim\n", 2, "blank"},
      {{"account", "add", db, ""}, "geheim\n", 2, "empty"},
      {{"account", "add", db, std::string(129, 'a')}, "geheim\n", 2, "longer than 128"},
      {{"account", "add", db, "neu"}, std::string(1025, 'x') + "\n", 1, "longer than 1024"},
      {{"account", "change", db, "niemand"}, "geheim\n", 1, "no account niemand"},
      {{"account", "remove", db, "niemand"}, "", 1, "no account niemand"},
      {{"account", "list", missing}, "", 1, "does not exist"},
      {{"account", "add", missing, "neu"}, "geheim\n", 1, "does not exist"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Cut to 20 characters so that the name of 129 letters does not flood a failure message.
    for (const std::string& arg : c.args) shown += arg.substr(0, 20) + " ";
    const Outcome outcome = Run(c.args, c.input);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << shown << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << shown << outcome.err;
  }
  EXPECT_EQ(Run({"account", "list", db}).out, "archivar\n")
      << "a refused call changed the accounts";
  // Opening a path with SQLite's defaults would create the file; list and add must fail on it
  // without doing so.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(QornAdmin, ExplainsEveryCommandWithHelp) {
  const std::vector<std::vector<std::string>> asks = {{"--help"},
                                                      {"-h"},
                                                      {"help"},
                                                      {"account", "--help"},
                                                      {"init", "--help"},
                                                      {"account", "add", "--help"},
                                                      {"account", "change", "--help"},
                                                      {"account", "remove", "--help"},
                                                      {"account", "list", "--help"}};
  // Init is not called, so help must work without a catalogue and without the arguments a command
  // otherwise needs. It goes to standard output with status 0, unlike the usage text for an empty
  // call, which goes to standard error with 2.
  for (const auto& ask : asks) {
    const Outcome outcome = Run(ask);
    EXPECT_EQ(outcome.exit_code, 0) << ask.back();
    EXPECT_NE(outcome.out.find("qornadmin "), std::string::npos) << ask.front();
    EXPECT_EQ(outcome.err, "") << ask.front();
  }
  EXPECT_NE(Run({"account", "add", "--help"}).out.find("standard input"), std::string::npos);
  EXPECT_FALSE(fs::exists(catalogue_));
}

// A session key is 32 new random bytes in a new file only its owner may read
// or change; an existing file is never overwritten, since the hosts holding
// it would then refuse their store.
TEST_F(QornAdmin, MakesASessionKeyInANewPrivateFileAndNeverOverwritesOne) {
  const fs::path first = dir_ / "schluessel", second = dir_ / "zweiter";
  ASSERT_EQ(Run({"session-key", first.string()}).exit_code, 0);
  ASSERT_EQ(Run({"session-key", second.string()}).exit_code, 0);
  const std::string key = ReadFile(first);
  EXPECT_EQ(key.size(), 32U);
  // A constant key would pass the size check; two runs must give different bytes.
  EXPECT_NE(key, ReadFile(second));
  EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const Outcome again = Run({"session-key", first.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  // The refusal alone is not enough: the file must still hold the first key, byte for byte.
  EXPECT_EQ(ReadFile(first), key);
  EXPECT_EQ(Run({"session-key"}).exit_code, 2);
}

}  // namespace
