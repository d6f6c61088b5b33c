// The catalogue fixture and the demo catalogue on both backends: a new
// catalogue holds exactly the sentinels, its account logs in through the
// database client, Reset() restores it, broken references can be stored for
// the edge cases, and the demo catalogue keeps every invariant the pages rely
// on.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "adodb/adodb.h"
#include "catalogue.h"
#include "catalogue_versions.h"

namespace qorn_test {
namespace {

// The client these tests open their connections through.
adodb::Client& TestClient() {
  // Built at the first call and kept until the process ends, so one client serves all connections
  // opened here, including those that are meant to be refused.
  static adodb::Client client(qorn_schema::kCatalogueVersion);
  return client;
}

// Has no set-up of its own: each test builds its own Catalogue and may change or break its rows
// without another test seeing it. DemoCatalogue below shares its catalogues instead.
class CatalogueFixture : public testing::TestWithParam<Backend> {};

TEST_P(CatalogueFixture, HoldsOnlyTheSentinelsWhenNew) {
  Catalogue catalogue(GetParam());
  // A NULL column comes back as std::nullopt and numbers as text. The sentinel person points at
  // itself for father and mother and at race 100 for both races, so an inner join on any of these
  // finds a row even where nothing is known.
  EXPECT_EQ(catalogue.Rows(
                "SELECT person_no, name, vorname, rasse1, rasse2, vater, mutter FROM personen"),
            (std::vector<Row>{{"100", "Dummy", std::nullopt, "100", "100", "100", "100"}}));
  EXPECT_EQ(catalogue.Rows("SELECT rasse_id, bezeichnung, heimatwelt FROM rassen"),
            (std::vector<Row>{{"100", "Dummy", "100"}}));
  EXPECT_EQ(catalogue.Rows("SELECT planet_id, bezeichnung, quadrant FROM planeten"),
            (std::vector<Row>{{"100", "Dummy", std::nullopt}}));
  // These tables start without a sentinel. The table name is joined into the text because SQL
  // cannot bind one as a parameter; the names are fixed literals.
  for (const char* table : {"raumschiffe", "klassen", "geschwister", "ehepartner"})
    EXPECT_EQ(catalogue.Count(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

TEST_P(CatalogueFixture, AccountLogsInThroughTheDatabaseClientAndAWrongPasswordDoesNot) {
  Catalogue catalogue(GetParam());
  adodb::Connection connection;
  // ASSERT rather than EXPECT, since the query below needs the open connection.
  ASSERT_NO_THROW(connection.Open(TestClient(), catalogue.ConnectionSetting()));
  adodb::Recordset planets;
  // The column is read back by its alias PLbezeichnung, so the alias here and the name given to
  // Field must agree. Placeholders are "?" through the database client, but $1, $2 through the
  // Catalogue.
  planets.Open("select bezeichnung PLbezeichnung from planeten where planet_id = ?",
               {adodb::Value::Integer(100)}, connection);
  ASSERT_FALSE(planets.IsEOF());
  EXPECT_EQ(planets.Field("PLbezeichnung").AsText(), "Dummy");
  planets.Close();
  connection.Close();

  // Only the password changes, so a refusal cannot come from a wrong server or user. The setting
  // must hold the password literally: if find returned npos, replace would throw
  // std::out_of_range.
  std::string wrong = catalogue.ConnectionSetting();
  wrong.replace(wrong.find(catalogue.Password()), catalogue.Password().size(), "falsch");
  adodb::Connection refused;
  EXPECT_THROW(refused.Open(TestClient(), wrong), adodb::Error);
}

TEST_P(CatalogueFixture, ListsEveryLiveCatalogueInTheNamesFile) {
  // Opens the file afresh at each call, because its contents change as catalogues come and go.
  // QORN_DATASOURCES must be set before the test runs.
  auto names_file = [] {
    std::ifstream in(std::getenv("QORN_DATASOURCES"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  Catalogue first(GetParam());
  const std::string first_line = first.DataSource() + " = " + first.Location() + "\n";
  // Declared outside the block because the name is still needed once its catalogue is gone.
  std::string second_name;
  {
    // SQLite whatever the parameter, so on PostgreSQL the file has to list entries of both
    // backends side by side. The slash in the expected "sqlite:/" asks for an absolute path.
    Catalogue second(Backend::Sqlite);
    second_name = second.DataSource();
    const std::string text = names_file();
    EXPECT_NE(text.find(first_line), std::string::npos) << text;
    EXPECT_NE(text.find(second_name + " = sqlite:/"), std::string::npos) << text;
  }
  // The second catalogue was destroyed at the end of the block: its entry must be gone while the
  // first one's line stands unchanged, so removing one entry may not disturb the others.
  const std::string text = names_file();
  EXPECT_NE(text.find(first_line), std::string::npos) << text;
  EXPECT_EQ(text.find(second_name + " = "), std::string::npos) << text;
}

TEST_P(CatalogueFixture, ResetRemovesEveryRowAndRestoresTheSentinels) {
  Catalogue catalogue(GetParam());
  // Three kinds of change at once: a row added beside a sentinel, a row in a table that starts
  // empty, and an altered sentinel. The last shows that Reset() must restore planet 100 and not
  // merely delete the other rows.
  catalogue.Run(
      "INSERT INTO personen (person_no, name) VALUES (1, 'Neu');"
      "INSERT INTO geschwister (person_no, brusch) VALUES (1, 100);"
      "UPDATE planeten SET bezeichnung = 'Umbenannt' WHERE planet_id = 100;");
  catalogue.Reset();
  EXPECT_EQ(catalogue.Count("SELECT count(*) FROM personen"), 1);
  EXPECT_EQ(catalogue.Count("SELECT count(*) FROM geschwister"), 0);
  EXPECT_EQ(catalogue.Scalar("SELECT bezeichnung FROM planeten WHERE planet_id = 100"), "Dummy");
  // The account survives: the login still opens.
  adodb::Connection connection;
  EXPECT_NO_THROW(connection.Open(TestClient(), catalogue.ConnectionSetting()));
}

// The edge cases of the pages need rows that name nothing: the fixture stores
// them although the schema's references would refuse them from a login.
TEST_P(CatalogueFixture, StoresReferencesThatNameNoRow) {
  // The numbers 996 to 999 name no row in a new catalogue, and each broken reference has its own,
  // so a failure tells which one it concerns.
  Catalogue catalogue(GetParam());
  EXPECT_NO_THROW(catalogue.Run(
      "INSERT INTO personen (person_no, name, rasse1, rasse2) VALUES (1, 'Ohne', 100, 999);"
      "INSERT INTO ehepartner (person_no, partner) VALUES (1, 998);"
      "INSERT INTO rassen (rasse_id, bezeichnung, heimatwelt) VALUES (1, 'Heimatlos', 997);"
      "INSERT INTO raumschiffe (raumschiff_no, bezeichnung, klasse, captain) VALUES (1, 'Ohne Klasse', 996, 100);"));
  // Count returns the number the query selects, not how many rows it finds, so it serves here to
  // read back the stored 999.
  EXPECT_EQ(catalogue.Count("SELECT rasse2 FROM personen WHERE person_no = $1", {"1"}), 999);
}

TEST_P(CatalogueFixture, RefusesFromALoginWhatTheReferencesForbid) {
  Catalogue catalogue(GetParam());
  adodb::Connection connection;
  connection.Open(TestClient(), catalogue.ConnectionSetting());
  // Apart from race 999 the row is valid, so the reference alone can cause the refusal.
  EXPECT_THROW(connection.Execute("insert into personen (person_no, name, rasse1) values (?, ?, ?)",
                                  {adodb::Value::Integer(1), adodb::Value::Text("Ohne"),
                                   adodb::Value::Integer(999)}),
               adodb::Error);
  // Person 100 exists and 998 does not, so it is the partner's reference that is tested.
  EXPECT_THROW(connection.Execute("insert into ehepartner (person_no, partner) values (?, ?)",
                                  {adodb::Value::Integer(100), adodb::Value::Integer(998)}),
               adodb::Error);
  // Only the sentinel is left: the refused insert stored nothing.
  EXPECT_EQ(catalogue.Count("SELECT count(*) FROM personen"), 1);
}

TEST_P(CatalogueFixture, BindsValuesAsTextsAndNull) {
  Catalogue catalogue(GetParam());
  // Rows also runs statements that return nothing, which lets the insert bind its values. The name
  // holds a quote, a semicolon and a comment mark; pasted into the SQL it would end the literal
  // early, bound it stays plain text.
  catalogue.Rows(
      "INSERT INTO planeten (planet_id, bezeichnung, klima, monde) VALUES ($1, $2, $3, $4)",
      {"7", "O'Brien; DROP TABLE planeten --", std::nullopt, "3"});
  // The key 7 and the moons 3 were bound as text and match and return as numbers would; the unset
  // climate comes back as NULL, not as an empty string.
  EXPECT_EQ(
      catalogue.Rows("SELECT bezeichnung, klima, monde FROM planeten WHERE planet_id = $1", {"7"}),
      (std::vector<Row>{{"O'Brien; DROP TABLE planeten --", std::nullopt, "3"}}));
}

// --- The demo catalogue ---------------------------------------------------

class DemoCatalogue : public testing::TestWithParam<Backend> {
 protected:
  // Fills both catalogues once for the suite, whichever parameters run, since GetParam() is not
  // available in a static set-up.
  static void SetUpTestSuite() {
    for (Backend backend : {Backend::Sqlite, Backend::Postgres})
      demos_[static_cast<int>(backend)] = std::make_unique<Catalogue>(backend, Content::Demo);
  }
  // Drops the catalogues while the process is still running instead of leaving them to static
  // destruction, when the client library they need may already be gone.
  static void TearDownTestSuite() {
    for (auto& demo : demos_) demo.reset();
  }
  // The catalogue is shared by all tests of the suite and never reset between them, so a test may
  // only read from it.
  Catalogue& Demo() { return *demos_[static_cast<int>(GetParam())]; }

 private:
  // Indexed by the enumerator's value: the two backends used here must have the values 0 and 1,
  // and a further backend needs a larger array.
  static inline std::unique_ptr<Catalogue> demos_[2];
};

// In SQL, NULL NOT IN (...) is not true, so a missing reference is not counted as a violation. A
// query that must refuse NULL says so itself, as the one for a ship's class does.
struct Invariant {
  const char* what;
  const char* violations;  // counts the rows that break it; must be 0
};

// Every reference that a page joins must match a row (the joins are inner),
// and the sibling saves reach only the person numbers 1 to 200.
constexpr Invariant kInvariants[] = {
    {"every person's first race exists",
     "SELECT count(*) FROM personen WHERE rasse1 NOT IN (SELECT rasse_id FROM rassen)"},
    {"every person's second race exists",
     "SELECT count(*) FROM personen WHERE rasse2 NOT IN (SELECT rasse_id FROM rassen)"},
    {"every father and mother exists",
     "SELECT count(*) FROM personen WHERE vater NOT IN (SELECT person_no FROM personen)"
     " OR mutter NOT IN (SELECT person_no FROM personen)"},
    {"every race's home world exists",
     "SELECT count(*) FROM rassen WHERE heimatwelt NOT IN (SELECT planet_id FROM planeten)"},
    {"every ship's class exists",
     "SELECT count(*) FROM raumschiffe WHERE klasse IS NULL"
     " OR klasse NOT IN (SELECT klasse_id FROM klassen)"},
    {"every ship's captain exists",
     "SELECT count(*) FROM raumschiffe WHERE captain NOT IN (SELECT person_no FROM personen)"},
    {"every sibling row names two persons",
     "SELECT count(*) FROM geschwister WHERE person_no NOT IN (SELECT person_no FROM personen)"
     " OR brusch NOT IN (SELECT person_no FROM personen)"},
    {"every spouse row names two persons",
     "SELECT count(*) FROM ehepartner WHERE person_no NOT IN (SELECT person_no FROM personen)"
     " OR partner NOT IN (SELECT person_no FROM personen)"},
    {"a person has at most one spouse row",
     "SELECT count(*) FROM (SELECT person_no FROM ehepartner GROUP BY person_no"
     " HAVING count(*) > 1) doppelt"},
    {"siblings lie within the numbers a sibling save can store",
     "SELECT count(*) FROM geschwister WHERE brusch < 1 OR brusch > 200 OR brusch = 100"},
    {"the sentinels are unchanged",
     "SELECT 3 - count(*) FROM (SELECT name FROM personen WHERE person_no = 100 AND name = 'Dummy'"
     " AND rasse1 = 100 AND rasse2 = 100 AND vater = 100 AND mutter = 100"
     " UNION ALL SELECT bezeichnung FROM rassen WHERE rasse_id = 100 AND bezeichnung = 'Dummy'"
     " UNION ALL SELECT bezeichnung FROM planeten WHERE planet_id = 100 AND bezeichnung = 'Dummy')"
     " sentinel"},
    {"no one else is named Dummy",
     "SELECT (SELECT count(*) FROM personen WHERE name = 'Dummy' AND person_no <> 100)"
     " + (SELECT count(*) FROM rassen WHERE bezeichnung = 'Dummy' AND rasse_id <> 100)"
     " + (SELECT count(*) FROM planeten WHERE bezeichnung = 'Dummy' AND planet_id <> 100)"},
    {"sex and marital status use the codes the pages show",
     "SELECT count(*) FROM personen WHERE geschlecht NOT IN ('m', 'w')"
     " OR familienstand NOT IN ('h', 'l', 's', 'w')"},
};

// The sentinel query yields 3 minus the sentinels found intact: 3 - 3 = 0, or 1 if one was
// altered. Its UNION ALL matters, as plain UNION would merge the three equal "Dummy" rows into one
// and yield 2.
TEST_P(DemoCatalogue, KeepsEveryInvariantThePagesRelyOn) {
  for (const Invariant& invariant : kInvariants)
    EXPECT_EQ(Demo().Count(invariant.violations), 0) << invariant.what;
}

// The counterpart of Invariant: the count must be at least 1 and its exact size is free, so the
// demo catalogue can grow without changes here. A mutual marriage, for example, counts 2, once
// from each partner's row.
struct Showcase {
  const char* what;
  const char* count;  // rows that show it; the demo must hold at least one
};

// The kinds of row the site's pages and their tests want to show.
constexpr Showcase kShowcases[] = {
    {"a planet in the Alpha quadrant", "SELECT count(*) FROM planeten WHERE quadrant = 'A'"},
    {"a planet in the Beta quadrant", "SELECT count(*) FROM planeten WHERE quadrant = 'B'"},
    {"a planet in the Gamma quadrant", "SELECT count(*) FROM planeten WHERE quadrant = 'C'"},
    {"a planet in the Delta quadrant", "SELECT count(*) FROM planeten WHERE quadrant = 'D'"},
    {"a planet in no quadrant",
     "SELECT count(*) FROM planeten WHERE quadrant IS NULL AND planet_id <> 100"},
    {"a planet without moons", "SELECT count(*) FROM planeten WHERE monde = 0"},
    {"a person of two races", "SELECT count(*) FROM personen WHERE rasse2 <> 100"},
    {"a person without given name",
     "SELECT count(*) FROM personen WHERE vorname IS NULL AND person_no <> 100"},
    {"a person without dates",
     "SELECT count(*) FROM personen WHERE geburtsdatum IS NULL AND todesdatum IS NULL AND person_no <> 100"},
    {"a person with father and mother",
     "SELECT count(*) FROM personen WHERE vater <> 100 AND mutter <> 100"},
    {"a sibling link read from one side only",
     "SELECT count(*) FROM geschwister g WHERE NOT EXISTS (SELECT 1 FROM geschwister r"
     " WHERE r.person_no = g.brusch AND r.brusch = g.person_no)"},
    {"a married couple",
     "SELECT count(*) FROM ehepartner e JOIN ehepartner r ON r.person_no = e.partner AND r.partner = e.person_no"},
    {"a ship without captain", "SELECT count(*) FROM raumschiffe WHERE captain = 100"},
    {"a ship with a captain", "SELECT count(*) FROM raumschiffe WHERE captain <> 100"},
    {"a ship without registry number", "SELECT count(*) FROM raumschiffe WHERE reg_no IS NULL"},
    {"a class with a fractional length", "SELECT count(*) FROM klassen WHERE laenge = 12.5"},
    {"a class with a whole length", "SELECT count(*) FROM klassen WHERE breite = 300.0"},
    {"a top speed of three decimals", "SELECT count(*) FROM klassen WHERE hoechstgeschw = 9.975"},
    {"a class without mass or top speed",
     "SELECT count(*) FROM klassen WHERE masse IS NULL AND hoechstgeschw IS NULL"},
    {"a person numbered above the sentinel", "SELECT count(*) FROM personen WHERE person_no > 100"},
    {"an apostrophe in a name", "SELECT count(*) FROM personen WHERE name LIKE '%''%'"},
};

// EXPECT lets the loop go on after a miss, so one run names all the kinds of row that are lacking.
TEST_P(DemoCatalogue, ShowsEveryKindOfRowThePagesDistinguish) {
  for (const Showcase& showcase : kShowcases)
    EXPECT_GE(Demo().Count(showcase.count), 1) << showcase.what;
}

// The browser test searches for the planet with an umlaut; names sort by
// bytes on both backends, so the umlauts come after Z.
TEST_P(DemoCatalogue, FindsTheUmlautPlanetAndSortsNamesByBytes) {
  // The escapes are the UTF-8 bytes of the umlaut. A hex escape runs on over following hex digits,
  // so a letter from a to f directly after one would need the literal split; "r" and "k" do not.
  EXPECT_EQ(Demo().Rows("SELECT planet_id, bezeichnung FROM planeten WHERE bezeichnung LIKE $1",
                        {"%M\xC3\xA4ren%"}),
            (std::vector<Row>{{"6", "M\xC3\xA4renfeld"}}));
  // The first byte of the capital umlaut is 0xC3, above 0x5A for "Z", so in descending byte order
  // this name comes first. A language-aware collation would place it near "O" and fail here.
  EXPECT_EQ(Demo().Scalar("SELECT bezeichnung FROM planeten ORDER BY bezeichnung DESC LIMIT 1"),
            "\xC3\x96karion");
}

INSTANTIATE_TEST_SUITE_P(BothBackends, CatalogueFixture,
                         testing::Values(Backend::Sqlite, Backend::Postgres), BackendParamName{});
// The same two backends that SetUpTestSuite fills; Demo() has no catalogue for another one.
INSTANTIATE_TEST_SUITE_P(BothBackends, DemoCatalogue,
                         testing::Values(Backend::Sqlite, Backend::Postgres), BackendParamName{});

// On PostgreSQL the login is a role with the rights the site needs and no more:
// races, ships and classes are read-only.
TEST(PostgresCatalogueRole, WritesPersonsAndPlanetsButNotRacesShipsOrClasses) {
  Catalogue catalogue(Backend::Postgres);
  // Tells whether the login may run the statement, on a new connection each time so that one
  // refusal cannot affect the next call.
  auto runs = [&](const char* statement) {
    adodb::Connection connection;
    // Outside the try: a failed login throws out of the test instead of passing for a missing
    // right.
    connection.Open(TestClient(), catalogue.ConnectionSetting());
    try {
      connection.Execute(statement, {});
      return true;
    } catch (const adodb::Error&) {
      // Any database error counts as a refusal, so the statements expected to fail must be valid
      // in all other respects, or they would prove nothing about rights.
      return false;
    }
  };
  // Planet 1 is free in a new catalogue, and the delete two lines on removes it again.
  EXPECT_TRUE(runs("insert into planeten (planet_id, bezeichnung) values (1, 'Neu')"));
  EXPECT_TRUE(runs("update personen set vorname = 'Niemand' where person_no = 100"));
  EXPECT_TRUE(runs("delete from planeten where planet_id = 1"));
  // Both tables are empty here, but PostgreSQL checks the right to delete even when no row
  // matches.
  EXPECT_TRUE(runs("delete from ehepartner"));
  EXPECT_TRUE(runs("delete from geschwister"));
  // Race 1 and class 1 do not exist yet, so no duplicate key can cause the refusal, and the delete
  // is refused although there is no ship to remove.
  for (const char* statement : {"insert into rassen (rasse_id, bezeichnung) values (1, 'Neu')",
                                "update rassen set typ = 'neu'",
                                "insert into klassen (klasse_id, bezeichnung) values (1, 'Neu')",
                                "delete from raumschiffe"})
    EXPECT_FALSE(runs(statement)) << statement;
}

}  // namespace
}  // namespace qorn_test
