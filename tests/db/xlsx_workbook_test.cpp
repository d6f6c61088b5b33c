// qornadmin copy FROM xlsx:FILE as a spreadsheet user gets it: the built
// program writes the demo catalogue with awkward texts added, and the file is
// read back by openpyxl (Debian's python3-openpyxl, another author than the
// writer) through tests/db/xlsx_read_back.py, which prints each sheet's header,
// its rows with each cell's type and value, and the formulas in the XML; and
// it is opened by a spreadsheet program set to German (Debian's LibreOffice,
// headless), which saves each sheet as CSV with the cells as it shows them.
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

class XlsxExport : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qorn-xlsx-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ / "mappe" / "katalog.xlsx";  // a folder of its own, so a file left behind shows
    fs::create_directory(file_.parent_path());
  }
  void TearDown() override { fs::remove_all(dir_); }

  ToolRun Admin(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"copy"};
    all.insert(all.end(), args.begin(), args.end());
    return qorn_test::RunTool(QORNADMIN_PATH, all, "", dir_);
  }
  // What openpyxl reads from the file.
  ToolRun ReadBack() {
    return qorn_test::RunTool(QORN_DEBIAN_PYTHON, {XLSX_READ_BACK, file_.string()}, "", dir_,
                              {{"PYTHONIOENCODING", "utf-8"}});
  }
  // The sheets as LibreOffice set to German shows them, saved as CSV files
  // named katalog-TABLE.csv (cells as shown, so a number shows its comma).
  ToolRun OpenInGermanSpreadsheet() {
    const std::string profile = "file://" + (dir_ / "libreoffice-profile").string();
    return qorn_test::RunTool(
        QORN_SOFFICE,
        {"--headless", "-env:UserInstallation=" + profile, "--convert-to",
         "csv:Text - txt - csv (StarCalc):44,34,76,1,,1031,false,true,true,false,false,-1",
         "--outdir", (dir_ / "angezeigt").string(), file_.string()},
        "", dir_, {{"HOME", dir_.string()}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}});
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(XlsxExport, NumbersAreNumbersTextsAreTextNeverAFormulaUnderABoldFrozenHeader) {
  Catalogue source(Backend::Sqlite, qorn_test::Content::Demo);
  // Names any writing account can save, which a spreadsheet would take for formulas.
  source.Run(
      "INSERT INTO planeten VALUES (50, '=1+1', NULL, NULL, '', NULL);"
      "INSERT INTO planeten VALUES (51, '+49 30 1234', NULL, NULL, NULL, NULL);"
      "INSERT INTO planeten VALUES (52, '-5', NULL, NULL, NULL, NULL);"
      "INSERT INTO planeten VALUES (53, '@SUMME(A1:A2)', NULL, NULL, NULL, NULL);"
      "INSERT INTO planeten VALUES (9999999999, '312.5', NULL, NULL, 'Öde, „kalt“ – €', NULL)");
  const ToolRun run = Admin({source.Location(), "xlsx:" + file_.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("copied "), std::string::npos) << run.out;

  const ToolRun read = ReadBack();
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const std::string& book = read.out;
  // One sheet per table, in the order of the copy, each with its column names in bold, frozen.
  const char* kHeaders[] = {
      "planeten header: planet_id bezeichnung klasse quadrant klima monde | bold: yes | frozen: A2\n",
      "rassen header: rasse_id bezeichnung typ heimatwelt merkmale | bold: yes | frozen: A2\n",
      "personen header: person_no name vorname rasse1 rasse2 geschlecht geburtsdatum todesdatum rang taetigkeit "
      "vater mutter familienstand bemerkung | bold: yes | frozen: A2\n",
      "klassen header: klasse_id bezeichnung typ besatzung laenge breite hoehe masse hoechstgeschw betreiber "
      "besonderheit | bold: yes | frozen: A2\n",
      "raumschiffe header: raumschiff_no bezeichnung reg_no indienststellung status bemerkung klasse captain | "
      "bold: yes | frozen: A2\n",
      "geschwister header: person_no brusch | bold: yes | frozen: A2\n",
      "ehepartner header: person_no partner | bold: yes | frozen: A2\n",
  };
  std::size_t at = 0;
  for (const char* header : kHeaders) {
    const std::size_t found = book.find(header);
    EXPECT_NE(found, std::string::npos) << header << book;
    EXPECT_GE(found, at) << header;
    at = found;
  }
  const char* kRows[] = {
      // Ids whole numbers, decimals numbers (312.5 and 9.975 as they are), texts text, NULL empty.
      "klassen: n:1 | s:'Seefalke-Klasse' | s:'Forschungskreuzer' | n:420 | n:312.5 | n:140 | n:66.25 | n:2100000 | "
      "n:9.2 | s:'Velmoranische Flotte' | s:'zwei Warpgondeln'\n",
      "klassen: n:2 | s:'Nachtschwalbe-Klasse' | s:'Kurierschiff' | n:12 | n:48.75 | n:20 | n:9.5 | n:3400 | "
      "n:9.975 | s:'Thessarischer Rat' | s:'Tarnvorrichtung'\n",
      "planeten: n:6 | s:'M\xC3\xA4renfeld' | s:'M' | s:'B' | s:'mild, viel Regen' | n:1\n",
      // Texts that look like formulas or numbers stay text; an empty text is an empty cell.
      "planeten: n:50 | s:'=1+1' | - | - | - | -\n",
      "planeten: n:51 | s:'+49 30 1234' | - | - | - | -\n",
      "planeten: n:52 | s:'-5' | - | - | - | -\n",
      "planeten: n:53 | s:'@SUMME(A1:A2)' | - | - | - | -\n",
      "planeten: n:9999999999 | s:'312.5' | - | - | s:'\xC3\x96"
      "de, \xE2\x80\x9Ekalt\xE2\x80\x9C \xE2\x80\x93 \xE2\x82\xAC' | -\n",
      "planeten: n:100 | s:'Dummy' | - | - | - | -\n",
  };
  for (const char* row : kRows) EXPECT_NE(book.find(row), std::string::npos) << row << book;
  EXPECT_EQ(book.find("a data cell is bold"), std::string::npos) << book;
  EXPECT_NE(book.find("\nformulas: 0\n"), std::string::npos) << book;
  EXPECT_EQ(book.find(" f:"), std::string::npos) << "openpyxl read a formula cell\n" << book;

  // In German: decimals with a comma (so they were numbers), texts as typed
  // (a formula would show 2), umlauts intact.
  const ToolRun shown = OpenInGermanSpreadsheet();
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  const std::string klassen = Read(dir_ / "angezeigt" / "katalog-klassen.csv");
  EXPECT_NE(klassen.find(
                "\n1,Seefalke-Klasse,Forschungskreuzer,420,\"312,5\",140,\"66,25\",2100000,\"9,2\","
                "Velmoranische Flotte,zwei Warpgondeln\n"),
            std::string::npos)
      << klassen;
  EXPECT_NE(klassen.find(",\"9,975\","), std::string::npos) << klassen;
  const std::string planeten = Read(dir_ / "angezeigt" / "katalog-planeten.csv");
  for (const char* line : {"\n6,M\xC3\xA4renfeld,M,B,\"mild, viel Regen\",1\n", "\n50,=1+1,,,,\n",
                           "\n51,+49 30 1234,,,,\n", "\n52,-5,,,,\n", "\n53,@SUMME(A1:A2),,,,\n",
                           "\n9999999999,312.5,,,\"\xC3\x96"
                           "de, \xE2\x80\x9Ekalt\xE2\x80\x9C \xE2\x80\x93 \xE2\x82\xAC\",\n"}) {
    EXPECT_NE(planeten.find(line), std::string::npos) << line << planeten;
  }
}

// What no cell can hold is refused by table, row and column, and no file is
// left; an existing file is replaced only when told; a workbook is never read.
TEST_F(XlsxExport, WhatNoCellHoldsIsRefusedAndAWorkbookIsNeverASource) {
  struct Case {
    const char* what;
    const char* sql;
    const char* refusal;
  };
  const Case cases[] = {
      {"a text over a cell's 32767 characters",
       "INSERT INTO planeten VALUES (1, 'Lang', NULL, NULL, printf('%.*c', 32768, 'x'), NULL)",
       "planeten (planet_id=1): klima holds more than the 32767 characters a spreadsheet cell holds"},
      {"an id past 2^53",
       "INSERT INTO planeten VALUES (9007199254740993, 'Fern', NULL, NULL, NULL, NULL)",
       "planeten (planet_id=9007199254740993): planet_id is larger than a number cell holds exactly"},
  };
  for (const Case& c : cases) {
    Catalogue source(Backend::Sqlite);
    source.Run(c.sql);
    const ToolRun run = Admin({source.Location(), "xlsx:" + file_.string()});
    EXPECT_EQ(run.exit_code, 1) << c.what;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_TRUE(fs::is_empty(file_.parent_path())) << c.what << ": a file is left";
  }
  // A text of exactly the limit is taken.
  Catalogue source(Backend::Sqlite);
  source.Run(
      "INSERT INTO planeten VALUES (1, 'Lang', NULL, NULL, printf('%.*c', 32767, 'x'), NULL)");
  ASSERT_EQ(Admin({source.Location(), "xlsx:" + file_.string()}).exit_code, 0);

  const std::string written = Read(file_);
  const ToolRun again = Admin({source.Location(), "xlsx:" + file_.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("katalog.xlsx exists already; --replace replaces it"), std::string::npos)
      << again.err;
  EXPECT_EQ(Read(file_), written);
  source.Run("UPDATE planeten SET bezeichnung = 'Kurz', klima = NULL WHERE planet_id = 1");
  ASSERT_EQ(Admin({source.Location(), "xlsx:" + file_.string(), "--replace"}).exit_code, 0);
  EXPECT_NE(ReadBack().out.find("planeten: n:1 | s:'Kurz' | - | - | - | -\n"), std::string::npos);

  const ToolRun from = Admin({"xlsx:" + file_.string(), "sqlite:" + (dir_ / "neu.db").string()});
  EXPECT_EQ(from.exit_code, 1);
  EXPECT_NE(
      from.err.find(
          "xlsx: is a spreadsheet export and is never read; give a spreadsheet's data as csv:"),
      std::string::npos)
      << from.err;
  EXPECT_FALSE(fs::exists(dir_ / "neu.db"));

  const ToolRun nowhere =
      Admin({source.Location(), "xlsx:" + (dir_ / "fehlt" / "k.xlsx").string()});
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_NE(nowhere.err.find("fehlt is no folder"), std::string::npos) << nowhere.err;
}

}  // namespace
