// The data-source names file: lookup, comments, letter case, relative SQLite
// paths, refused lines, and finding the file through QORN_DATASOURCES.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "names_file.h"

namespace adodb::detail {
namespace {

// The result of a parse or check, its reason also left in WHY for the cases to read.
template <typename Result>
Result Noting(Result checked, std::string& why) {
  why = checked.reason();
  return checked;
}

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
    const char* backend;
    const char* target;
  };
  const Case cases[] = {
      {"DB1", "sqlite", "/etc/qorn/katalog.db"},
      {"db1", "sqlite", "/etc/qorn/katalog.db"},
      {" Archiv ", "sqlite", "/srv/qorn/archiv.db"},
      {"ZENTRAL", "postgresql", "postgresql://%2Fvar%2Frun%2Fpostgresql:5432/qorn?sslmode=disable"},
      {"fern", "postgresql", "postgres://db.example:5433/qorn"},
      {"Bestand", "odbc", "DSN=qorn"},
      {"treiber", "odbc",
       "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=katalog"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto found = Noting(FindLocation(sample, "/etc/qorn", c.name), why);
    ASSERT_TRUE(found.has_value()) << c.name << ": " << why;
    EXPECT_EQ(found->backend->name, c.backend) << c.name;
    EXPECT_EQ(found->target, c.target) << c.name;
  }
}

TEST(NamesFile, DoesNotKnowNamesItDoesNotHold) {
  const char* unknown[] = {"DB2", "", "katalog.db", "sqlite:katalog.db", "/srv/qorn/archiv.db",
                           "#"};
  for (const char* name : unknown) {
    std::string why;
    EXPECT_FALSE(Noting(FindLocation(sample, "/etc/qorn", name), why).has_value()) << name;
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
    EXPECT_FALSE(Noting(FindLocation(text, "/etc", "ok"), why).has_value()) << text;
    EXPECT_NE(why.find("line 2"), std::string::npos) << text << ": " << why;
    EXPECT_EQ(why.find("geheim"), std::string::npos) << why;
  }
}

TEST(NamesFile, KeepsACredentialKeywordInsideABracedValueAsText) {
  // "PWD=" inside a braced value is that value's text, not a keyword.
  std::string why;
  const auto found =
      Noting(FindLocation("x = odbc:DSN=qorn;Database={a;PWD=b}}c}\n", "/etc", "x"), why);
  ASSERT_TRUE(found.has_value()) << why;
  EXPECT_EQ(found->target, "DSN=qorn;Database={a;PWD=b}}c}");
}

// Each kind of location carries only the keywords it is known to need; any
// other is refused, however a driver or libpq would read it.
TEST(NamesFile, AllowsOnlyTheKeywordsItKnowsForEachKindOfLocation) {
  struct Case {
    const char* location;
    bool allowed;
  };
  const Case cases[] = {
      // PostgreSQL: host, port, database, and how the link is secured.
      {"postgresql://db.example/qorn", true},
      {"postgres://db.example:5433/qorn", true},
      {"postgresql://%2Fvar%2Frun%2Fpostgresql:5432/qorn", true},
      {"postgresql://[::1]:5432/qorn", true},
      {"postgresql://h1:5432,h2:5433/qorn?target_session_attrs=read-write", true},
      {"postgresql:///qorn?host=/var/run/postgresql&port=5432", true},
      {"postgresql://db.example/qorn?sslmode=verify-full&sslrootcert=/etc/qorn/ca.pem", true},
      {"postgresql://db.example/qorn?application_name=qorn", true},
      {"postgresql://db.example/qorn?SSLMODE=require", false},  // libpq's keywords are lower case
      {"postgresql://leser:geheim@db.example/qorn", false},
      {"postgresql://leser@db.example/qorn", false},
      {"postgresql://:geheim@db.example/qorn", false},
      {"postgresql://db.example/qorn?user=leser", false},
      {"postgresql://db.example/qorn?password=geheim", false},
      {"postgresql://db.example/qorn?pass%77ord=geheim", false},
      {"postgresql://db.example/qorn?passfile=/home/qorn/geheim", false},
      {"postgresql://db.example/qorn?service=geheim", false},
      {"postgresql://db.example/qorn?options=-c%20role%3Dgeheim", false},
      {"postgresql://db.example/qorn?sslcert=/etc/geheim.crt&sslkey=/etc/geheim.key", false},
      {"postgresql://db.example/qorn?hostaddr=192.0.2.7", false},
      {"postgresql://db.example/qorn?connect_timeout=60", false},
      {"postgresql://db.example/qorn?krbsrvname=geheim", false},
      {"postgresql://db.example/qorn?geheim=1", false},  // not a keyword at all
      {"postgresql://db.example", false},                // no database: PGDATABASE would name it
      {"postgresql:///qorn", false},                     // no host: PGHOST would name it
      {"postgresql://db.example/qorn%00x", false},
      // ODBC: a DSN or a driver, its server, port and database, and SSLmode;
      // keywords without regard to case and blanks, values braced or plain.
      {"odbc:DSN=qorn", true},
      {"odbc: dsn = qorn ;", true},
      {"odbc:Driver={PostgreSQL Unicode};Server=db.example;Port=5432;Database=katalog;SSLmode=require",
       true},
      {"odbc:DRIVER={PostgreSQL Unicode};SERVERNAME=db.example;DATABASE={kata;log}", true},
      {"odbc:DSN=qorn;PWD=geheim", false},
      {"odbc:DSN=qorn; uid = leser", false},
      {"odbc:Driver={PostgreSQL Unicode};Password={geheim}", false},
      {"odbc:DSN=qorn;User ID=leser", false},
      {"odbc:DSN=qorn;User Name=leser", false},
      {"odbc:DSN=qorn;Username=leser", false},
      {"odbc:FILEDSN=/etc/qorn/geheim.dsn", false},
      {"odbc:DSN=qorn;SAVEFILE=/tmp/geheim.dsn", false},
      {"odbc:DSN=qorn;pqopt={password=geheim}", false},
      {"odbc:DSN=qorn;ConnSettings={SET ROLE geheim}", false},
      {"odbc:DSN=qorn;Trusted_Connection=yes", false},
      {"odbc:DSN=qorn;Options={a;PWD=b}}c}", false},  // a keyword the client does not know
      {"odbc:Driver={SQLite3};Database=/srv/katalog.db;LoadExt=/tmp/geheim.so", false},
      // SQLite: a path.
      {"sqlite:katalog.db", true},
  };
  for (const Case& c : cases) {
    const std::string text = "ok = sqlite:a.db\nx = " + std::string(c.location) + "\n";
    std::string why;
    const bool found = Noting(FindLocation(text, "/etc", "x"), why).has_value();
    EXPECT_EQ(found, c.allowed) << c.location << ": " << why;
    if (!c.allowed) {
      EXPECT_NE(why.find("line 2"), std::string::npos) << c.location << ": " << why;
      EXPECT_EQ(why.find("geheim"), std::string::npos) << why;
    }
  }
}

TEST(NamesFile, RefusesALineHoldingANulByte) {
  using namespace std::string_literals;
  for (const std::string& text :
       {"x = sqlite:/srv/a.db\0.sicher\n"s, "x = odbc:DSN=qorn\0;UID=u\n"s,
        "x = postgresql://db.example/qorn\0\n"s}) {
    std::string why;
    EXPECT_FALSE(Noting(FindLocation(text, "/etc", "x"), why).has_value()) << text;
    EXPECT_NE(why.find("NUL"), std::string::npos) << why;
  }
}

// Where the client is told (ClientSettings::names_file), or without that in
// the environment; read anew at every lookup.
TEST(NamesFile, IsFoundWhereTheClientIsToldOrThroughTheEnvironmentAndReadOnEveryLookup) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("adodb-names-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "datenquellen";
  const std::optional<std::string> told = path.string();
  std::ofstream(path) << "katalog = sqlite:daten/katalog.db\n";
  std::string why;
  auto found = Noting(LookUpDataSource("Katalog", told), why);
  ASSERT_TRUE(found.has_value()) << why;
  EXPECT_EQ(found->target, (folder / "daten/katalog.db").string());

  std::ofstream(path) << "katalog = sqlite:/anderswo/katalog.db\n";  // an edit takes effect at once
  found = Noting(LookUpDataSource("katalog", told), why);
  ASSERT_TRUE(found.has_value()) << why;
  EXPECT_EQ(found->target, "/anderswo/katalog.db");

  // Told none, the client takes the environment's.
  setenv("QORN_DATASOURCES", path.c_str(), 1);
  found = Noting(LookUpDataSource("katalog", std::nullopt), why);
  ASSERT_TRUE(found.has_value()) << why;
  EXPECT_EQ(found->target, "/anderswo/katalog.db");
  // Told an empty one, it looks nowhere else.
  EXPECT_FALSE(Noting(LookUpDataSource("katalog", std::string()), why).has_value());
  EXPECT_NE(why.find("QORN_DATASOURCES"), std::string::npos);

  setenv("QORN_DATASOURCES", (folder / "missing").c_str(), 1);
  EXPECT_FALSE(Noting(LookUpDataSource("katalog", std::nullopt), why).has_value());
  unsetenv("QORN_DATASOURCES");
  EXPECT_FALSE(Noting(LookUpDataSource("katalog", std::nullopt), why).has_value());
  EXPECT_NE(why.find("QORN_DATASOURCES"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace adodb::detail
