// The data-source names file: lookup, comments, letter case, relative SQLite
// paths, refused lines, and finding the file through QORN_DATASOURCES.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "names_file.h"

namespace adodb::detail {
namespace {

constexpr const char* sample =
    "# Data sources of the archive\n"
    "\n"
    "DB1 = sqlite:katalog.db\n"
    "  archiv=sqlite:/srv/qorn/archiv.db   # absolute\n"
    "Zentral = postgresql://%2Fvar%2Frun%2Fpostgresql:5432/qorn?sslmode=disable\n"
    "fern = postgres://db.example:5433/qorn\n"
    "bestand = odbc:DSN=qorn\n"
    "treiber = odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=katalog\n";

TEST(NamesFile, FindsEachLocationByNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    Location::Kind kind;
    const char* target;
  };
  const Case cases[] = {
      {"DB1", Location::Kind::Sqlite, "/etc/qorn/katalog.db"},
      {"db1", Location::Kind::Sqlite, "/etc/qorn/katalog.db"},
      {" Archiv ", Location::Kind::Sqlite, "/srv/qorn/archiv.db"},
      {"ZENTRAL", Location::Kind::Postgres, "postgresql://%2Fvar%2Frun%2Fpostgresql:5432/qorn?sslmode=disable"},
      {"fern", Location::Kind::Postgres, "postgres://db.example:5433/qorn"},
      {"Bestand", Location::Kind::Odbc, "DSN=qorn"},
      {"treiber", Location::Kind::Odbc, "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=katalog"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto found = FindLocation(sample, "/etc/qorn", c.name, why);
    ASSERT_TRUE(found.has_value()) << c.name << ": " << why;
    EXPECT_EQ(found->kind, c.kind) << c.name;
    EXPECT_EQ(found->target, c.target) << c.name;
  }
}

TEST(NamesFile, DoesNotKnowNamesItDoesNotHold) {
  const char* unknown[] = {"DB2", "", "katalog.db", "sqlite:katalog.db", "/srv/qorn/archiv.db", "#"};
  for (const char* name : unknown) {
    std::string why;
    EXPECT_FALSE(FindLocation(sample, "/etc/qorn", name, why).has_value()) << name;
    EXPECT_FALSE(why.empty());
  }
}

TEST(NamesFile, RefusesTheWholeFileForAMalformedOrRefusedLine) {
  const char* files[] = {
      "ok = sqlite:a.db\nno equals sign here\n",
      "ok = sqlite:a.db\n = sqlite:b.db\n",
      "ok = sqlite:a.db\nleer =\n",
      "ok = sqlite:a.db\nnopath = sqlite:\n",
      "ok = sqlite:a.db\nOK = sqlite:b.db\n",  // a name twice
      "ok = sqlite:a.db\nftp = ftp://host/file\n",
      // Credentials belong to the login, never to the file.
      "ok = sqlite:a.db\npg = postgresql://leser:geheim@host:5432/qorn\n",
      "ok = sqlite:a.db\npg = postgresql://leser@host/qorn\n",
      "ok = sqlite:a.db\npg = postgresql://host/qorn?sslmode=require&password=geheim\n",
      "ok = sqlite:a.db\npg = postgresql://host/qorn?User=leser\n",
      "ok = sqlite:a.db\npg = postgresql://host/qorn?pass%77ord=geheim\n",
      // The same for ODBC, in every spelling drivers take, and the files of
      // connection attributes that could read or store a password.
      "ok = sqlite:a.db\nodbc = odbc:DSN=qorn;PWD=geheim\n",
      "ok = sqlite:a.db\nodbc = odbc:DSN=qorn; uid = leser\n",
      "ok = sqlite:a.db\nodbc = odbc:Driver={PostgreSQL Unicode};Password={geheim}\n",
      "ok = sqlite:a.db\nodbc = odbc:DSN=qorn;User ID=leser\n",
      "ok = sqlite:a.db\nodbc = odbc:DSN=qorn;Username=leser\n",
      "ok = sqlite:a.db\nodbc = odbc:FILEDSN=/etc/qorn/geheim.dsn\n",
      "ok = sqlite:a.db\nodbc = odbc:DSN=qorn;SAVEFILE=/tmp/geheim.dsn\n",
      // Malformed ODBC strings: no DSN or driver, a brace not closed, a brace outside braces.
      "ok = sqlite:a.db\nodbc = odbc:Server=host;Database=qorn\n",
      "ok = sqlite:a.db\nodbc = odbc:\n",
      "ok = sqlite:a.db\nodbc = odbc:Driver={PostgreSQL Unicode;Database=geheim\n",
      "ok = sqlite:a.db\nodbc = odbc:DSN=qorn;Database=ge}heim\n",
      "ok = sqlite:a.db\nodbc = odbc:DSN=qorn;Server\n",
  };
  for (const char* text : files) {
    std::string why;
    EXPECT_FALSE(FindLocation(text, "/etc", "ok", why).has_value()) << text;
    EXPECT_NE(why.find("line 2"), std::string::npos) << text << ": " << why;
    EXPECT_EQ(why.find("geheim"), std::string::npos) << why;
  }
}

TEST(NamesFile, KeepsACredentialKeywordInsideABracedValueAsText) {
  // "PWD=" inside a braced driver option is that option's text, not a keyword.
  std::string why;
  const auto found = FindLocation("x = odbc:DSN=qorn;Options={a;PWD=b}}c}\n", "/etc", "x", why);
  ASSERT_TRUE(found.has_value()) << why;
  EXPECT_EQ(found->target, "DSN=qorn;Options={a;PWD=b}}c}");
}

TEST(NamesFile, IsFoundThroughTheEnvironmentAndReadOnEveryLookup) {
  const auto folder = std::filesystem::temp_directory_path() / ("adodb-names-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "datenquellen";
  std::ofstream(path) << "katalog = sqlite:daten/katalog.db\n";
  setenv("QORN_DATASOURCES", path.c_str(), 1);
  std::string why;
  auto found = LookUpDataSource("Katalog", why);
  ASSERT_TRUE(found.has_value()) << why;
  EXPECT_EQ(found->target, (folder / "daten/katalog.db").string());

  std::ofstream(path) << "katalog = sqlite:/anderswo/katalog.db\n";  // an edit takes effect at once
  found = LookUpDataSource("katalog", why);
  ASSERT_TRUE(found.has_value()) << why;
  EXPECT_EQ(found->target, "/anderswo/katalog.db");

  setenv("QORN_DATASOURCES", (folder / "missing").c_str(), 1);
  EXPECT_FALSE(LookUpDataSource("katalog", why).has_value());
  unsetenv("QORN_DATASOURCES");
  EXPECT_FALSE(LookUpDataSource("katalog", why).has_value());
  EXPECT_NE(why.find("QORN_DATASOURCES"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace adodb::detail
