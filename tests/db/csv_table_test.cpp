// qornadmin copy reading CSV folders as their users give them: the built
// program in a child process, a folder it exported itself with one file
// changed per case, and a SQLite target holding rows of its own, read back
// with SQLite to show that a refused file changed nothing.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "catalogue_tools.h"

namespace {

namespace fs = std::filesystem;
using qorn_test::Backend;
using qorn_test::Catalogue;
using qorn_test::ToolRun;

using qorn_test::kCatalogueTables;

// The documented bound of one field, in bytes of UTF-8 (1 MiB).
constexpr std::size_t kFieldBound = 1024 * 1024;

const std::string kPlanetenHeader = "planet_id,bezeichnung,klasse,quadrant,klima,monde\r\n";
const std::string kPlanetenSentinel = "100,Dummy,,,,\r\n";
const std::string kPersonenHeader =
    "person_no,name,vorname,rasse1,rasse2,geschlecht,geburtsdatum,todesdatum,rang,taetigkeit,vater,mutter,"
    "familienstand,bemerkung\r\n";
const std::string kPersonenSentinel = "100,Dummy,,100,100,,,,,,100,100,,\r\n";

class CsvImport : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qorn-csv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    folder_ = dir_ / "csv";
    // The folder qornadmin writes of a catalogue holding only its sentinels.
    Catalogue sentinels(Backend::Sqlite);
    const ToolRun exported = Admin({sentinels.Location(), "csv:" + folder_.string()});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    ASSERT_EQ(Read(folder_ / "planeten.csv"), kPlanetenHeader + kPlanetenSentinel);
    ASSERT_EQ(Read(folder_ / "personen.csv"), kPersonenHeader + kPersonenSentinel);
    target_.Run("INSERT INTO planeten VALUES (1, 'Alt', 'M', 'A', 'mild', 2)");
  }
  void TearDown() override { fs::remove_all(dir_); }

  ToolRun Admin(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"copy"};
    all.insert(all.end(), args.begin(), args.end());
    return qorn_test::RunTool(QORNADMIN_PATH, all, "", dir_);
  }
  // Copies the folder into the target, replacing what it holds.
  ToolRun Import(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"csv:" + folder_.string(), target_.Location(), "--replace"};
    args.insert(args.end(), options.begin(), options.end());
    return Admin(args);
  }
  void Write(const std::string& table, const std::string& text) {
    std::ofstream(folder_ / (table + ".csv"), std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Every row of the target's seven tables, table after table.
  std::vector<std::vector<qorn_test::Row>> TargetRows() {
    std::vector<std::vector<qorn_test::Row>> all;
    for (const char* table : kCatalogueTables)
      all.push_back(target_.Rows("SELECT * FROM " + std::string(table) + " ORDER BY 1, 2"));
    return all;
  }

  fs::path dir_;
  fs::path folder_;
  Catalogue target_{Backend::Sqlite};
};

// Each file is refused with its line and column, and the target keeps
// every row it had: the copy is one transaction, and the source is read
// whole before the target is touched.
TEST_F(CsvImport, EveryFaultyFieldIsNamedByFileLineAndColumnAndNothingIsCopied) {
  struct Case {
    const char* what;
    std::string table;
    std::string text;
    std::string refusal;  // after "FILE line "
    std::vector<std::string> options = {};
  };
  const std::string p = kPlanetenHeader + kPlanetenSentinel;
  const std::string kHint = "; a file saved in Windows-1252 reads with --encoding windows-1252";
  const Case cases[] = {
      {"a Windows-1252 file read as UTF-8", "planeten", p + "1,Erde,M,A,gem\xE4\xDFigt,1\r\n",
       "3, column 5 (klima): byte 4 of the field (0xE4) is not UTF-8 text" + kHint},
      {"an overlong '/' in two bytes", "planeten",
       p + "1,a\xC0\xAF"
           "b,M,A,,1\r\n",
       "3, column 2 (bezeichnung): byte 2 of the field (0xC0) is not UTF-8 text" + kHint},
      {"an overlong '/' in three bytes", "planeten", p + "1,ab\xE0\x80\xAF,M,A,,1\r\n",
       "3, column 2 (bezeichnung): byte 3 of the field (0xE0) is not UTF-8 text" + kHint},
      {"a surrogate", "planeten", p + "1,Erde,\xED\xA0\x80,A,,1\r\n",
       "3, column 3 (klasse): byte 1 of the field (0xED) is not UTF-8 text" + kHint},
      {"a code point past U+10FFFF", "planeten", p + "1,Erde,M,A,x\xF4\x90\x80\x80,1\r\n",
       "3, column 5 (klima): byte 2 of the field (0xF4) is not UTF-8 text" + kHint},
      {"a sequence cut off by the field's end", "planeten", p + "1,Erde\xC3,M,A,,1\r\n",
       "3, column 2 (bezeichnung): byte 5 of the field (0xC3) is not UTF-8 text" + kHint},
      {"a stray continuation byte", "planeten", p + "1,\x80rde,M,A,,1\r\n",
       "3, column 2 (bezeichnung): byte 1 of the field (0x80) is not UTF-8 text" + kHint},
      {"a bad byte on the second line of a quoted field", "planeten",
       p + "1,\"Erde\r\nneu\xFF\",M,A,,1\r\n",
       "4, column 2 (bezeichnung): byte 10 of the field (0xFF) is not UTF-8 text" + kHint},
      {"a NUL byte", "planeten", p + std::string("1,Er\0de,M,A,,1\r\n", 16),
       "3, column 2 (bezeichnung): byte 3 of the field is a NUL byte"},
      {"a NUL byte in Windows-1252",
       "planeten",
       p + std::string("1,\"Er\0de\",M,A,,1\r\n", 18),
       "3, column 2 (bezeichnung): byte 3 of the field is a NUL byte",
       {"--encoding", "windows-1252"}},
      {"a field over the bound", "personen",
       kPersonenHeader + kPersonenSentinel + "7,Lang,,100,100,,,,,,100,100,," +
           std::string(kFieldBound + 1, 'x') + "\r\n",
       "3, column 14 (bemerkung): the field holds 1048577 bytes, more than a field may (1048576)"},
      {"a field over the bound once in UTF-8",
       "personen",
       kPersonenHeader + kPersonenSentinel + "7,Lang,,100,100,,,,,,100,100,," +
           std::string(kFieldBound / 2 + 1, '\xE4') + "\r\n",
       "3, column 14 (bemerkung): the field holds 1048578 bytes, more than a field may (1048576)",
       {"--encoding", "windows-1252"}},
      {"a bare CR inside a field", "planeten", p + "1,Er\rde,M,A,,1\r\n",
       "3, column 3 (klasse): 2 fields where the header has 6"},
      {"a quote not closed", "planeten", p + "1,Erde,M,A,,1\r\n2,\"Mars,M,A,,1\r\n",
       "4, column 2 (bezeichnung): a quoted field is not closed"},
      {"a quote inside a field", "planeten", p + "1,Er\"de,M,A,,1\r\n",
       "3, column 2 (bezeichnung): a quote inside a field that is not quoted"},
      {"text after a quoted field", "planeten", p + "1,\"Erde\"x,M,A,,1\r\n",
       "3, column 2 (bezeichnung): text follows a quoted field"},
      {"a field too many", "planeten", p + "1,Erde,M,A,,1,x\r\n",
       "3, column 7: 7 fields where the header has 6"},
      {"an unknown column", "planeten",
       "planet_id,bezeichnung,klasse,quadrant,klima,monde,farbe\r\n",
       "1, column 7: the header names no column of planeten: farbe"},
      {"a header not UTF-8", "planeten", "planet_id,bezeichnung,klasse,quadrant,kl\xFCma,monde\r\n",
       "1, column 5: byte 3 of the field (0xFC) is not UTF-8 text" + kHint},
  };
  const std::vector<std::vector<qorn_test::Row>> before = TargetRows();
  ASSERT_EQ(before[0].size(), 2u);  // the sentinel planet and the target's own
  for (const Case& c : cases) {
    Write("planeten", kPlanetenHeader + kPlanetenSentinel);
    Write("personen", kPersonenHeader + kPersonenSentinel);
    Write(c.table, c.text);
    const ToolRun run = Import(c.options);
    EXPECT_EQ(run.exit_code, 1) << c.what;
    EXPECT_NE(run.err.find((folder_ / (c.table + ".csv")).string() + " line " + c.refusal + "\n"),
              std::string::npos)
        << c.what << "\n"
        << run.err;
    EXPECT_EQ(TargetRows(), before) << c.what;
  }
  // Into a new file, a refused folder leaves no file behind.
  EXPECT_EQ(Admin({"csv:" + folder_.string(), "sqlite:" + (dir_ / "neu.db").string()}).exit_code,
            1);
  EXPECT_FALSE(fs::exists(dir_ / "neu.db"));
}

// --encoding windows-1252 reads each byte as its character of the code page
// (its 0x80..0x9F letters too); the catalogue stores UTF-8. Valid UTF-8
// beyond Windows-1252 and a field of exactly the bound are taken as they are.
TEST_F(CsvImport, Windows1252FilesReadWithTheEncodingOptionAndUtf8AsItIs) {
  Write("planeten", kPlanetenHeader + kPlanetenSentinel +
                        "1,M\xE4renfeld,M,A,gem\xE4\xDFigt \x80 \x9F \x84Z\x93,3\r\n");
  const ToolRun run = Import({"--encoding", "windows-1252"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(target_.Rows("SELECT bezeichnung, klima FROM planeten WHERE planet_id = 1"),
            (std::vector<qorn_test::Row>{
                {"M\xC3\xA4renfeld",
                 "gem\xC3\xA4\xC3\x9Figt \xE2\x82\xAC \xC5\xB8 \xE2\x80\x9EZ\xE2\x80\x9C"}}));

  const std::string long_remark =
      std::string(kFieldBound - 4, 'x') + "\xF0\x9F\x8C\x9F";  // a star: four bytes
  Write("planeten",
        kPlanetenHeader + kPlanetenSentinel + "1,\xD0\x97\xD0\xB5\xD0\xBC\xD0\xBB\xD1\x8F,,,,\r\n");
  Write("personen", kPersonenHeader + kPersonenSentinel + "7,Lang,,100,100,,,,,,100,100,," +
                        long_remark + "\r\n");
  const ToolRun utf8 = Import({"--encoding", "utf-8"});
  ASSERT_EQ(utf8.exit_code, 0) << utf8.err;
  EXPECT_EQ(target_.Scalar("SELECT bezeichnung FROM planeten WHERE planet_id = 1"),
            "\xD0\x97\xD0\xB5\xD0\xBC\xD0\xBB\xD1\x8F");
  EXPECT_EQ(target_.Scalar("SELECT bemerkung FROM personen WHERE person_no = 7"), long_remark);

  // A UTF-8 file (its byte-order mark says so) is not read as Windows-1252.
  Write("planeten", "\xEF\xBB\xBF" + kPlanetenHeader + kPlanetenSentinel);
  const ToolRun marked = Import({"--encoding", "windows-1252"});
  EXPECT_EQ(marked.exit_code, 1);
  EXPECT_NE(marked.err.find("planeten.csv begins with a UTF-8 byte-order mark"), std::string::npos)
      << marked.err;
  EXPECT_EQ(target_.Count("SELECT COUNT(*) FROM personen WHERE person_no = 7"), 1);

  // The option belongs to a csv: FROM.
  const ToolRun not_csv =
      Admin({target_.Location(), "csv:" + (dir_ / "aus").string(), "--encoding", "windows-1252"});
  EXPECT_EQ(not_csv.exit_code, 1);
  EXPECT_NE(not_csv.err.find("--encoding windows-1252 reads a csv: FROM"), std::string::npos)
      << not_csv.err;
  const ToolRun unknown = Import({"--encoding", "latin9"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("--encoding takes utf-8 or windows-1252, not latin9"),
            std::string::npos)
      << unknown.err;
}

// csv: stays the exact interchange: a folder read into a catalogue and
// written out again is the same, byte for byte, texts beyond Windows-1252,
// line ends inside fields, quotes, empty texts and NULL included.
TEST_F(CsvImport, AFolderReadAndWrittenAgainIsTheSameByteForByte) {
  Catalogue source(Backend::Sqlite, qorn_test::Content::Demo);
  source.Run(
      "INSERT INTO planeten VALUES (50, '=1+1', '', NULL, 'Zeile\r\nzwei, \"zitiert\"', 0);"
      "INSERT INTO planeten VALUES (51, '\xD0\x97\xD0\xB5\xD0\xBC\xD0\xBB\xD1\x8F \xF0\x9F\x8C\x9F', NULL, 'A', '\xE2\x82\xAC', NULL)");
  const fs::path first = dir_ / "erste";
  const fs::path second = dir_ / "zweite";
  const fs::path between = dir_ / "dazwischen.db";
  for (const auto& [from, to] :
       {std::pair{source.Location(), "csv:" + first.string()},
        std::pair{"csv:" + first.string(), "sqlite:" + between.string()},
        std::pair{"sqlite:" + between.string(), "csv:" + second.string()}}) {
    const ToolRun run = Admin({from, to});
    ASSERT_EQ(run.exit_code, 0) << from << " -> " << to << "\n" << run.err;
  }
  for (const char* table : kCatalogueTables) {
    const std::string name = std::string(table) + ".csv";
    EXPECT_EQ(Read(second / name), Read(first / name)) << name;
  }
  EXPECT_NE(Read(first / "planeten.csv")
                .find("\r\n50,=1+1,\"\",,\"Zeile\r\nzwei, \"\"zitiert\"\"\",0\r\n"),
            std::string::npos)
      << Read(first / "planeten.csv");
}

}  // namespace
