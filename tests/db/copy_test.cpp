// qornadmin copy as its users run it: the built program in a child process,
// the logins on its standard input, real SQLite files, databases of the test
// cluster reached through libpq and through PostgreSQL's ODBC driver, and
// CSV folders; what arrives is read back with SQLite and compared cell by
// cell with the original.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "catalogue_tools.h"
#include "catalogue_versions.h"
#include "odbctest.h"
#include "pgtest.h"
#include "sql_texts.h"

namespace {

namespace fs = std::filesystem;
using qorn_test::Backend;
using qorn_test::Catalogue;
using qorn_test::ToolRun;

using qorn_test::kCatalogueTables;

// Every non-zero byte of Windows-1252 as the databases store it, in UTF-8:
// 0x80..0x9F are the code page's own letters (its five gaps the C1 controls
// of the same number), every other byte the code point of its number.
std::string AllWindows1252Characters() {
  static constexpr char32_t k80to9F[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  for (unsigned b = 1; b < 256; ++b) {
    const char32_t c = (b >= 0x80 && b <= 0x9F) ? k80to9F[b - 0x80] : b;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A table of a SQLite file as text: each cell its kind's letter and its
// text, so a number turned text (or NULL turned empty) shows.
std::vector<std::string> Dump(const fs::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  const std::string sql = "SELECT * FROM " + table + " ORDER BY 1, 2";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::string> rows;
  while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      const int type = sqlite3_column_type(s, c);
      row += "?IFTBN"[type];  // SQLITE_INTEGER is 1 ... SQLITE_NULL 5
      if (type != SQLITE_NULL) row += reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    }
    rows.push_back(row);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

int UserVersion(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  const int version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return version;
}

fs::path FileOf(const Catalogue& catalogue) {
  return catalogue.Location().substr(std::string("sqlite:").size());
}

class Copy : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    odbctest::UseTestConfiguration();
    cluster_ = new pgtest::Cluster(pgtest::Cluster::FromEnvironment());
  }
  static void TearDownTestSuite() { delete cluster_; }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qorn-copy-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    prefix_ = "copy_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_);
  }
  void TearDown() override {
    for (const std::string& db : databases_) cluster_->DropDatabase(db);
    if (!databases_.empty()) cluster_->DropRole(prefix_);
    fs::remove_all(dir_);
  }

  ToolRun Admin(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all = {"copy"};
    all.insert(all.end(), args.begin(), args.end());
    return qorn_test::RunTool(QORNADMIN_PATH, all, input, dir_);
  }

  // A database of the cluster owned by this test's role (whose password is
  // `password`), empty or with our schema's tables.
  std::string Database(const std::string& name, bool with_tables,
                       const std::string& password = kPassword) {
    if (databases_.empty()) cluster_->CreateLoginRole(prefix_, password);
    const std::string db = prefix_ + "_" + name;
    cluster_->CreateDatabase(db, prefix_);
    databases_.push_back(db);
    if (with_tables) {
      cluster_->RunAsSuperuser(qorn_sql::kPostgresSchema, db);
      cluster_->RunAsSuperuser("GRANT ALL ON ALL TABLES IN SCHEMA public TO \"" + prefix_ + "\"",
                               db);
    }
    return db;
  }
  std::string Login() const { return prefix_ + "\n" + kPassword + "\n"; }

  static constexpr const char* kPassword = "kopie-geheim";
  static pgtest::Cluster* cluster_;
  static int counter_;
  fs::path dir_;
  std::string prefix_;
  std::vector<std::string> databases_;
};
pgtest::Cluster* Copy::cluster_ = nullptr;
int Copy::counter_ = 0;

// The awkward values: NULL in every nullable column beside empty texts, every
// Windows-1252 character and one beyond it, decimals with three places, the
// largest ids the PostgreSQL columns take.
void FillAwkward(Catalogue& c) {
  c.Run(
      "INSERT INTO planeten VALUES (9999999999, 'Ödland', NULL, NULL, NULL, NULL);"
      "INSERT INTO planeten VALUES (1, 'Leer', '', '', '', 0);"
      "INSERT INTO rassen VALUES (9999999998, NULL, '', 9999999999, 'x');"
      "INSERT INTO personen VALUES (9999999999, 'Größte', NULL, 9999999998, 100, NULL, NULL, NULL, NULL, NULL,"
      " 100, 100, NULL, NULL);"
      "INSERT INTO personen VALUES (5, '', '', 100, 9999999998, 'w', '31.12.2299', '', 'Ωmega, \"Rang\"', "
      "'a\r\nb', 9999999999, 100, 'v', '');"
      "INSERT INTO klassen VALUES (7, 'K', NULL, 2147483647, 123456789.125, 0.001, -5.5, NULL, 0, '', NULL);"
      "INSERT INTO klassen VALUES (8, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
      "INSERT INTO raumschiffe VALUES (9999999999, 'S', '', NULL, NULL, NULL, NULL, 9999999999);"
      "INSERT INTO raumschiffe VALUES (3, NULL, NULL, '01.01.2300', 'aktiv', NULL, 7, 5);"
      "INSERT INTO geschwister VALUES (5, 9999999999), (9999999999, 5);"
      "INSERT INTO ehepartner VALUES (5, 100);");
  c.Rows("UPDATE personen SET bemerkung = $1 WHERE person_no = 9999999999",
         {AllWindows1252Characters()});
}

// SQLite -> PostgreSQL (tables created by the copy) -> ODBC on PostgreSQL
// (tables there already, only the sentinels) -> CSV -> a new SQLite file.
TEST_F(Copy, RoundTripThroughEveryKindKeepsEveryCell) {
  Catalogue original(Backend::Sqlite);
  FillAwkward(original);
  const std::string pg = cluster_->Location(Database("pg", false));
  const std::string odbc = odbctest::DriverLocation(*cluster_, Database("odbc", true));
  cluster_->RunAsSuperuser(qorn_sql::kSentinels, prefix_ + "_odbc");
  const fs::path back = dir_ / "zurueck.db";
  const std::string csv = "csv:" + (dir_ / "csv").string();

  const std::vector<std::pair<std::vector<std::string>, std::string>> steps = {
      {{original.Location(), pg}, Login()},
      {{pg, odbc}, Login() + Login()},
      {{odbc, csv}, Login()},
      {{csv, "sqlite:" + back.string()}, ""},
  };
  for (const auto& [args, input] : steps) {
    const ToolRun run = Admin(args, input);
    ASSERT_EQ(run.exit_code, 0) << args[0] << " -> " << args[1] << "\n" << run.err;
    EXPECT_NE(run.out.find("personen"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  for (const char* table : kCatalogueTables) {
    EXPECT_EQ(Dump(back, table), Dump(FileOf(original), table)) << table;
  }
  EXPECT_EQ(UserVersion(back), qorn_schema::kCatalogueVersion)
      << "a catalogue the copy made records the schema version";
  const std::vector<std::string> persons = Dump(back, "personen");
  ASSERT_EQ(persons.size(), 3u);
  EXPECT_NE(persons[2].find("T" + AllWindows1252Characters()), std::string::npos)
      << "person 9999999999's remark";
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(Copy, TargetWithCatalogueRowsIsRefusedUnlessReplaced) {
  Catalogue source(Backend::Sqlite, qorn_test::Content::Demo);
  Catalogue target(Backend::Sqlite);
  target.Run("INSERT INTO planeten VALUES (1, 'Alt', NULL, NULL, NULL, NULL)");
  const ToolRun refused = Admin({source.Location(), target.Location()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("planeten (1 rows)"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--replace"), std::string::npos);
  EXPECT_EQ(Dump(FileOf(target), "planeten").size(), 2u);

  const ToolRun replaced = Admin({source.Location(), target.Location(), "--replace"});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  for (const char* table : kCatalogueTables)
    EXPECT_EQ(Dump(FileOf(target), table), Dump(FileOf(source), table)) << table;
  EXPECT_EQ(target.Count("SELECT COUNT(*) FROM konten"), 1) << "the target's login stays";
}

// A catalogue of a newer schema than this program knows is neither read nor written.
TEST_F(Copy, NewerSchemaVersionIsRefusedOnEitherSide) {
  Catalogue newer(Backend::Sqlite);
  newer.Run("PRAGMA user_version = " + std::to_string(qorn_schema::kCatalogueVersion + 1));
  Catalogue current(Backend::Sqlite);
  for (const auto& [from, to] :
       {std::pair{newer.Location(), "sqlite:" + (dir_ / "neu.db").string()},
        std::pair{current.Location(), newer.Location()}}) {
    const ToolRun run = Admin({from, to, "--replace"});
    EXPECT_EQ(run.exit_code, 1) << from << " -> " << to;
    EXPECT_NE(run.err.find("newer than this qornadmin knows"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "neu.db"));
  EXPECT_EQ(newer.Count("SELECT COUNT(*) FROM planeten"), 1);
}

// Rows our schema refuses are listed by table and key, and nothing is
// written; --lenient copies them into a new target without constraints.
TEST_F(Copy, RowsTheSchemaRefusesAreListedAndNothingIsCopied) {
  Catalogue source(Backend::Sqlite);
  source.DropConstraints();
  source.Run(
      "INSERT INTO personen (person_no, name, rasse1, rasse2, vater, mutter) VALUES (5, 'Waise', 77, 100, 100, 100);"
      "INSERT INTO personen (person_no, name, rasse1, rasse2, vater, mutter) VALUES (6, NULL, 100, 100, 100, 100);"
      "INSERT INTO ehepartner VALUES (5, 8)");
  const fs::path target = dir_ / "neu.db";
  const ToolRun refused = Admin({source.Location(), "sqlite:" + target.string()});
  EXPECT_EQ(refused.exit_code, 1);
  for (const char* line :
       {"refused: personen (person_no=5): rasse1=77 names no row of rassen",
        "refused: personen (person_no=6): name is missing",
        "refused: ehepartner (person_no=5, partner=8): partner=8 names no row of personen"}) {
    EXPECT_NE(refused.err.find(line), std::string::npos) << refused.err;
  }
  EXPECT_FALSE(fs::exists(target)) << "a refused copy leaves no half-made target";

  // --lenient into a target with our constraints: the target itself refuses
  // the dangling references at the end, and stays as it was.
  Catalogue strict(Backend::Sqlite);
  const ToolRun without_name = Admin({source.Location(), strict.Location(), "--lenient"});
  EXPECT_EQ(without_name.exit_code, 1);
  EXPECT_NE(without_name.err.find("personen (person_no=6) refused: NOT NULL constraint failed"),
            std::string::npos)
      << without_name.err;
  source.Run("DELETE FROM personen WHERE person_no = 6");
  const ToolRun dangling = Admin({source.Location(), strict.Location(), "--lenient"});
  EXPECT_EQ(dangling.exit_code, 1);
  EXPECT_NE(dangling.err.find("refuses 2 row(s) for their references"), std::string::npos)
      << dangling.err;
  EXPECT_NE(dangling.err.find("personen row 5 names no row of rassen"), std::string::npos)
      << dangling.err;
  EXPECT_EQ(strict.Count("SELECT COUNT(*) FROM personen"), 1);

  const ToolRun lenient = Admin({source.Location(), "sqlite:" + target.string(), "--lenient"});
  ASSERT_EQ(lenient.exit_code, 0) << lenient.err;
  for (const char* table : kCatalogueTables)
    EXPECT_EQ(Dump(target, table), Dump(FileOf(source), table)) << table;
}

// A spreadsheet's export: a byte-order mark, LF line ends, the columns in
// another order and letter case, numbers as text.
TEST_F(Copy, CsvFromASpreadsheetArrivesWithItsKinds) {
  const fs::path csv = dir_ / "tabelle";
  fs::create_directories(csv);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"planeten",
       "\xEF\xBB\xBFMONDE,planet_id,Bezeichnung,klasse,quadrant,klima\n,100,Kein Planet,,,\n3,1,\"Erde, \"\"alt\"\"\",\"\",A,\"mild\nfeucht\"\n"},
      {"rassen", "rasse_id,bezeichnung,typ,heimatwelt,merkmale\n100,,,100,\n"},
      {"personen",
       "person_no,name,vorname,rasse1,rasse2,geschlecht,geburtsdatum,todesdatum,rang,taetigkeit,vater,"
       "mutter,familienstand,bemerkung\n100,Dummy,,100,100,,,,,,100,100,,\n+7,M\xC3\xBCller,,100,100,w,"
       "01.02.2290,,,,100,100,,\n"},
      {"klassen",
       "klasse_id,bezeichnung,typ,besatzung,laenge,breite,hoehe,masse,hoechstgeschw,betreiber,besonderheit\n"
       "1,K,,12,12.5,3,-0.125,,1e3,,\n"},
      {"raumschiffe",
       "raumschiff_no,bezeichnung,reg_no,indienststellung,status,bemerkung,klasse,captain\n"
       "2,S,007,,,,1,7\n"},
      {"geschwister", "person_no,brusch\n"},
      {"ehepartner", "partner,person_no\n100,7\n\n"},
  };
  for (const auto& [table, text] : files)
    std::ofstream(csv / (table + ".csv"), std::ios::binary) << text;
  const fs::path target = dir_ / "tabelle.db";
  const ToolRun run = Admin({"csv:" + csv.string(), "sqlite:" + target.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(
      Dump(target, "planeten"),
      (std::vector<std::string>{"I1TErde, \"alt\"TTATmild\nfeuchtI3", "I100TKein PlanetNNNN"}));
  EXPECT_EQ(Dump(target, "personen")[0], "I7TM\xC3\xBCllerNI100I100TwT01.02.2290NNNI100I100NN");
  EXPECT_EQ(Dump(target, "klassen"),
            (std::vector<std::string>{"I1TKNI12F12.5F3.0F-0.125NF1000.0NN"}));
  EXPECT_EQ(Dump(target, "raumschiffe"), (std::vector<std::string>{"I2TST007NNNI1I7"}));
  EXPECT_EQ(Dump(target, "ehepartner"), (std::vector<std::string>{"I7I100"}));

  // A field that fits no column's kind is named by file and line, and nothing is written.
  std::ofstream(csv / "klassen.csv", std::ios::app) << "2,K2,,zwölf,,,,,,,\n";
  const ToolRun wrong = Admin({"csv:" + csv.string(), "sqlite:" + (dir_ / "nie.db").string()});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_NE(wrong.err.find("klassen (klasse_id=2): besatzung is not a whole number"),
            std::string::npos)
      << wrong.err;
  EXPECT_FALSE(fs::exists(dir_ / "nie.db"));
}

// A row the target itself refuses halfway (a one-letter code two letters
// long) rolls back everything written before it, on SQLite, PostgreSQL and
// ODBC, and takes away the tables and the file the copy made.
TEST_F(Copy, RowRefusedByTheTargetLeavesItAsItWas) {
  const fs::path csv = dir_ / "csv";
  Catalogue source(Backend::Sqlite, qorn_test::Content::Demo);
  ASSERT_EQ(Admin({source.Location(), "csv:" + csv.string()}).exit_code, 0);
  {
    std::ofstream persons(csv / "personen.csv", std::ios::app | std::ios::binary);
    persons << "900,Zuviel,,100,100,xy,,,,,100,100,,\r\n";
  }
  Catalogue sqlite_target(Backend::Sqlite);
  const std::string pg_target = cluster_->Location(Database("ziel", true));
  cluster_->RunAsSuperuser(qorn_sql::kSentinels, prefix_ + "_ziel");
  const std::string odbc_target = odbctest::DriverLocation(*cluster_, prefix_ + "_ziel");
  const std::string empty_pg =
      cluster_->Location(Database("leer", false));  // the copy would create the tables
  const fs::path new_sqlite = dir_ / "neu.db";
  for (const auto& [target, input] :
       {std::pair{sqlite_target.Location(), std::string()}, std::pair{pg_target, Login()},
        std::pair{odbc_target, Login()}, std::pair{empty_pg, Login()},
        std::pair{"sqlite:" + new_sqlite.string(), std::string()}}) {
    const ToolRun run = Admin({"csv:" + csv.string(), target}, input);
    EXPECT_EQ(run.exit_code, 1) << target;
    EXPECT_NE(run.err.find("personen (person_no=900)"), std::string::npos) << run.err;
  }
  EXPECT_EQ(sqlite_target.Count("SELECT COUNT(*) FROM personen"), 1);
  EXPECT_EQ(sqlite_target.Count("SELECT COUNT(*) FROM planeten"), 1);
  const ToolRun check = Admin({pg_target, "csv:" + (dir_ / "pruefung").string()}, Login());
  ASSERT_EQ(check.exit_code, 0) << check.err;
  EXPECT_NE(check.out.find("personen               1            1  "), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("planeten               1            1  "), std::string::npos)
      << check.out;
  // Where the copy made the tables, the failure took them away again.
  const ToolRun none = Admin({empty_pg, "csv:" + (dir_ / "leer").string()}, Login());
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("reading planeten"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(new_sqlite));
}

// A password holding ODBC's separators logs in as it is: were it pasted
// into the connection string, "Database=postgres" would pick another database.
TEST_F(Copy, OdbcPasswordWithSeparatorsAddsNoKeyword) {
  const std::string password = "a;b}c=d;Database=postgres;}";
  const std::string db = Database("quelle", true, password);
  cluster_->RunAsSuperuser(qorn_sql::kSentinels, db);
  cluster_->RunAsSuperuser("INSERT INTO planeten VALUES (1, 'Eigen', NULL, NULL, NULL, NULL)", db);
  const ToolRun run =
      Admin({odbctest::DriverLocation(*cluster_, db), "csv:" + (dir_ / "aus").string()},
            prefix_ + "\n" + password + "\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string text = ReadText(dir_ / "aus" / "planeten.csv");
  EXPECT_NE(text.find("1,Eigen,,,,\r\n"), std::string::npos) << text;
}

TEST_F(Copy, CredentialsOnlyBesideTheLocation) {
  Catalogue source(Backend::Sqlite);
  // Locations carrying credentials are refused, on the command line and in the names file.
  for (const std::string location :
       {"odbc:DSN=qorn;PWD=geheim", "odbc:Driver={X};UID=u", "odbc:FILEDSN=/tmp/x.dsn",
        "postgresql://nutzer:geheim@127.0.0.1/katalog"}) {
    const ToolRun run = Admin({source.Location(), location}, "u\np\n");
    EXPECT_EQ(run.exit_code, 1) << location;
    EXPECT_EQ(run.err.find("geheim"), std::string::npos) << run.err;
  }
  const fs::path names = dir_ / "namen.txt";
  std::ofstream(names) << "ziel = odbc:DSN=qorn;PWD=geheim\n";
  const ToolRun named = qorn_test::RunTool(QORNADMIN_PATH, {"copy", source.Location(), "ziel"},
                                           "u\np\n", dir_, {{"QORN_DATASOURCES", names.string()}});
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_NE(named.err.find("names file line 1"), std::string::npos) << named.err;

  // A login file others may read is refused before anything is opened.
  const fs::path logins = dir_ / "logins";
  std::ofstream(logins) << "u\np\n";
  ::chmod(logins.c_str(), 0644);
  const ToolRun open_file = Admin({cluster_->Location("postgres"), "csv:" + (dir_ / "x").string(),
                                   "--login-file", logins.string()});
  EXPECT_EQ(open_file.exit_code, 1);
  EXPECT_NE(open_file.err.find("chmod 600"), std::string::npos) << open_file.err;
  EXPECT_EQ(Admin({source.Location()}).exit_code, 2);
}

}  // namespace
