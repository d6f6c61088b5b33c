// The database steps every handler uses, called directly on every backend:
// the login's setting text, ColumnText in its three forms, ColumnEquals,
// bound values, and ExecuteStatement's one transaction.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "catalogue.h"
#include "catalogue_versions.h"
#include "operationen/anmeldung/verbindungstext.h"
#include "operationen/rahmen/datenbank.h"

namespace {

using namespace operationen;
using qorn_test::Backend;
using qorn_test::BackendParamName;
using qorn_test::Catalogue;

TEST(ConnectionText, IsLaidOutWithQuotedValuesWhereAValueCouldAddAKeyword) {
  const struct {
    std::string server, user, password, setting;
  } cases[] = {
      {"DB1", "leser", "geheim",
       "Provider=MSDAORA.1;Data Source=DB1; User ID=leser; Password=geheim; "},
      {"", "", "", "Provider=MSDAORA.1;Data Source=; User ID=; Password=; "},
      {"a;b", "u", "p", "Provider=MSDAORA.1;Data Source=\"a;b\"; User ID=u; Password=p; "},
      {"DB1", "le\"ser", "p",
       "Provider=MSDAORA.1;Data Source=DB1; User ID=\"le\"\"ser\"; Password=p; "},
      {"DB1", "u", "it's", "Provider=MSDAORA.1;Data Source=DB1; User ID=u; Password=\"it's\"; "},
      {" DB1", "u", "p ", "Provider=MSDAORA.1;Data Source=\" DB1\"; User ID=u; Password=\"p \"; "},
      {"DB 1", "u", "p=q", "Provider=MSDAORA.1;Data Source=DB 1; User ID=u; Password=p=q; "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BuildConnectionText(c.server, c.user, c.password), c.setting) << c.server;
}

// What the host is told before a call of the process-wide login: "may wait"
// until a request noted what the login it still holds reached.
TEST(ConnectionText, MayWaitUntilARequestNotedWhatTheHeldSettingReached) {
  ConnectionText text;
  EXPECT_TRUE(text.MayWait());  // nobody logged in
  text.Replace("A");
  EXPECT_TRUE(text.MayWait());
  text.NoteServerWait("B", false);  // a request of a setting no longer held
  EXPECT_TRUE(text.MayWait());
  text.NoteServerWait("A", false);
  EXPECT_FALSE(text.MayWait());
  text.NoteServerWait("A", true);
  EXPECT_TRUE(text.MayWait());
  text.NoteServerWait("A", false);
  text.Replace("B");  // a new login: unknown again
  EXPECT_TRUE(text.MayWait());
  text.NoteServerWait("B", false);
  text.Clear();
  EXPECT_TRUE(text.MayWait());
}

TEST(WholeNumber, AcceptsAnOptionalSignAndDecimalDigitsInSixtyFourBits) {
  EXPECT_EQ(WholeNumber("17"), 17);
  EXPECT_EQ(WholeNumber("-5"), -5);
  EXPECT_EQ(WholeNumber("+5"), 5);
  EXPECT_EQ(WholeNumber("007"), 7);
  EXPECT_EQ(WholeNumber("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(WholeNumber("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", "+", "-", "+-5", "--5", " 5", "5 ", "1.0", "1e3", "0x10",
                          "9223372036854775808", "12abc", "\xB2"})
    EXPECT_EQ(WholeNumber(bad), std::nullopt) << bad;
}

class DatabaseSteps : public testing::TestWithParam<Backend> {
 protected:
  // One catalogue per backend, dropped before the process exits (dropping a
  // PostgreSQL database needs the client library, which is torn down at exit).
  static inline std::map<Backend, std::unique_ptr<Catalogue>> catalogues_;
  static void TearDownTestSuite() { catalogues_.clear(); }
  Catalogue& Db() {
    auto& slot = catalogues_[GetParam()];
    if (!slot) slot = std::make_unique<Catalogue>(GetParam());
    return *slot;
  }

  void SetUp() override {
    Db().Reset();
    Db().Run(
        "insert into klassen (klasse_id, bezeichnung, besatzung, laenge, breite, hoehe, masse, "
        "hoechstgeschw) values (1, 'Kreuzer', -5, 12.75, 12, NULL, 0, 2.5);"
        "insert into klassen (klasse_id, bezeichnung, laenge, breite, hoehe, hoechstgeschw) "
        "values (2, 'Winzling', 0.125, 3.5, -2.5, 9.975)");
    ASSERT_TRUE(database_.OpenConnection(client_, Db().ConnectionSetting()));
  }

  // The columns of one class, for the forms of ColumnText.
  Query& Klasse(int number) {
    query_.Close();
    EXPECT_TRUE(
        query_.Open("select klasse_id KID, bezeichnung Kbezeichnung, besatzung Kbesatzung, "
                    "laenge Klaenge, breite Kbreite, hoehe Khoehe, masse Kmasse, "
                    "hoechstgeschw khoechstgeschw from klassen where klasse_id = ?",
                    {Bound::Number(number)}));
    EXPECT_EQ(query_.CountRecords(), 1u);
    query_.MoveFirst();
    return query_;
  }

  adodb::Client client_{qorn_schema::kCatalogueVersion};  // as a Site holds one
  Database database_;
  Query query_{database_};
};

// Only an SQLite catalogue opened directly answers without waiting on a server.
TEST_P(DatabaseSteps, AConnectionWaitsOnAServerUnlessItIsAnSqliteCatalogue) {
  EXPECT_EQ(database_.connection().WaitsOnServer(), GetParam() != Backend::Sqlite);
  database_.Close();
  EXPECT_TRUE(database_.connection().WaitsOnServer());  // not open
}

TEST_P(DatabaseSteps, ColumnTextWritesTextIntegerAndDecimalForms) {
  const Query& k = Klasse(1);
  EXPECT_EQ(k.ColumnText("Kbezeichnung"), "Kreuzer");
  EXPECT_EQ(k.ColumnText("kbezeichnung"), "Kreuzer");  // aliases in any letter case
  EXPECT_EQ(k.ColumnText("Kbesatzung", Form::Integer), "-5");
  EXPECT_EQ(k.ColumnText("Kmasse", Form::Integer), "0");
  EXPECT_EQ(k.ColumnText("Kbreite", Form::Decimal), "12");
  EXPECT_EQ(k.ColumnText("Klaenge", Form::Integer), "13");
  EXPECT_EQ(k.ColumnText("KHOECHSTGESCHW", Form::Integer),
            "2");  // a half goes to the even neighbour
  for (Form form : {Form::Text, Form::Integer, Form::Decimal}) {
    EXPECT_EQ(k.ColumnText("Khoehe", form), "");  // NULL in every form
    EXPECT_TRUE(k.IsNull("Khoehe"));
  }
  const Query& w = Klasse(2);
  EXPECT_EQ(w.ColumnText("Kbreite", Form::Integer), "4");
  EXPECT_EQ(w.ColumnText("Khoehe", Form::Integer), "-2");
  EXPECT_TRUE(w.IsNull("Kbesatzung"));
}

// A misspelt alias stops the program where it is asked, instead of showing
// as an empty cell on the page.
TEST_P(DatabaseSteps, AnAliasTheQueryDoesNotNameStopsTheProgram) {
  const Query& k = Klasse(1);
  EXPECT_DEATH(k.ColumnText("unbekannt"), "names no column");
  EXPECT_DEATH(k.IsNull("Kbezeichnungg"), "names no column");
  EXPECT_DEATH(k.ColumnEquals("bezeichnung", "Kreuzer"), "names no column");
}

// The separator is the Site's, read from the regional settings at load
// (tests/unit/settings_test); a connection writes decimals with the one it
// was given.
TEST_P(DatabaseSteps, DecimalFormUsesTheServersSeparator) {
  for (const char separator : {',', '.'}) {
    const std::string sep(1, separator);
    Database database(separator);
    ASSERT_TRUE(database.OpenConnection(client_, Db().ConnectionSetting()));
    const auto klasse = [&](int number) {
      Query q(database);
      EXPECT_TRUE(
          q.Open("select laenge Klaenge, hoehe Khoehe, hoechstgeschw khoechstgeschw "
                 "from klassen where klasse_id = ?",
                 {Bound::Number(number)}));
      q.MoveFirst();
      return std::array{q.ColumnText("Klaenge", Form::Decimal),
                        q.ColumnText("Khoehe", Form::Decimal),
                        q.ColumnText("khoechstgeschw", Form::Decimal)};
    };
    EXPECT_EQ(klasse(1)[0], "12" + sep + "75");
    const auto w = klasse(2);
    EXPECT_EQ(w[2], "9" + sep + "975");
    EXPECT_EQ(w[0], "0" + sep + "125");
    EXPECT_EQ(w[1], "-2" + sep + "5");
    // Beyond the measures a catalogue holds: tiny and huge magnitudes, and 15 significant digits.
    Query q(database);
    ASSERT_TRUE(
        q.Open("select 0.00005 A, 0.000001 B, 1234567890123456789.0 C, "
               "123456789.123456789 D, 300.0 E"));
    ASSERT_EQ(q.CountRecords(), 1u);
    q.MoveFirst();
    EXPECT_EQ(q.ColumnText("A", Form::Decimal), "0" + sep + "00005");
    EXPECT_EQ(q.ColumnText("B", Form::Decimal), "1E-06");
    EXPECT_EQ(q.ColumnText("C", Form::Decimal), "1" + sep + "23456789012346E+18");
    EXPECT_EQ(q.ColumnText("D", Form::Decimal), "123456789" + sep + "123457");
    EXPECT_EQ(q.ColumnText("E", Form::Decimal), "300");
  }
}

TEST_P(DatabaseSteps, ColumnEqualsComparesWholeValuesWithLetterCase) {
  const Query& k = Klasse(1);
  EXPECT_TRUE(k.ColumnEquals("Kbezeichnung", "Kreuzer"));
  EXPECT_FALSE(k.ColumnEquals("Kbezeichnung", "kreuzer"));
  EXPECT_FALSE(k.ColumnEquals("Kbezeichnung", "Kreuz"));
  EXPECT_FALSE(k.ColumnEquals("Khoehe", ""));  // NULL equals no text
}

TEST_P(DatabaseSteps, AFailingQueryIsUnsuccessfulAndCountsNoRows) {
  Query q(database_);
  EXPECT_FALSE(q.Open("select nichts from niemandem"));
  EXPECT_EQ(q.CountRecords(), 0u);
  EXPECT_TRUE(q.AtEnd());
  EXPECT_FALSE(q.Open("select klasse_id from klassen where klasse_id = ?", {Bound::Number("x")}));
  EXPECT_TRUE(q.Open("select klasse_id from klassen where klasse_id = ?", {Bound::Number("2")}));
  EXPECT_EQ(q.CountRecords(), 1u);
  EXPECT_FALSE(q.AtEnd());  // counting leaves the cursor where it stands
  EXPECT_EQ(q.ColumnText("KLASSE_ID", Form::Integer), "2");
  q.MoveNext();
  EXPECT_TRUE(q.AtEnd());
  EXPECT_EQ(q.CountRecords(), 1u);
  EXPECT_TRUE(q.IsNull("klasse_id"));  // no current row reads as NULL
  q.MoveFirst();
  EXPECT_EQ(q.ColumnText("KLASSE_ID", Form::Integer), "2");
}

TEST_P(DatabaseSteps, ExecuteStatementCommitsAllOrNothing) {
  const std::string insert = "insert into planeten (planet_id, bezeichnung) values (?, ?)";
  {
    Page page;
    const Statement both[] = {{insert, {Bound::Number(1), Bound::Text("Eins")}},
                              {insert, {Bound::Number(2), Bound::Text("Zwei")}}};
    ExecuteStatement(page, database_, both);
    EXPECT_EQ(page, "<BIG>Eintrag gespeichert</BIG>");
  }
  const struct {
    const char* what;
    std::vector<Statement> statements;
  } failing[] = {
      {"second refused",
       {{insert, {Bound::Number(3), Bound::Text("Drei")}},
        {insert, {Bound::Number(1), Bound::Text("doppelt")}}}},
      {"name missing",
       {{insert, {Bound::Number(4), Bound::Text("Vier")}},
        {insert, {Bound::Number(5), Bound::TextOrNull("")}}}},
      {"not a number",
       {{insert, {Bound::Number(6), Bound::Text("Sechs")}},
        {insert, {Bound::Number("sieben"), Bound::Text("Sieben")}}}},
  };
  for (const auto& f : failing) {
    ASSERT_TRUE(database_.OpenConnection(client_, Db().ConnectionSetting()));
    Page page;
    ExecuteStatement(page, database_, f.statements);
    EXPECT_EQ(page, "<BIG>Eintrag konnte nicht gespeichert werden</BIG>") << f.what;
  }
  EXPECT_EQ(Db().Count("select count(*) from planeten where planet_id <> 100"), 2);
}

// The records affected, as each backend and driver reports them: an update
// counts every row its condition selects, also when it sets the values the
// row holds already, so that only an update of a missing row reports none.
TEST_P(DatabaseSteps, ExecuteCountsTheRowsAStatementMeetsChangedOrNot) {
  adodb::Connection& c = database_.connection();
  const struct {
    const char* statement;
    std::int64_t affected;
  } cases[] = {
      {"insert into planeten (planet_id, bezeichnung) values (1, 'Eins'), (2, 'Zwei')", 2},
      {"update planeten set bezeichnung = 'Eins' where planet_id = 1", 1},
      {"update planeten set bezeichnung = bezeichnung where planet_id in (1, 2)", 2},
      {"update planeten set bezeichnung = 'Neu' where planet_id = 2", 1},
      {"update planeten set bezeichnung = 'Neu' where planet_id = 999", 0},
      {"delete from planeten where planet_id = 999", 0},
      {"delete from planeten where planet_id in (1, 2)", 2},
  };
  for (const auto& k : cases) EXPECT_EQ(c.Execute(k.statement, {}), k.affected) << k.statement;
  const adodb::Value seven[] = {adodb::Value::Integer(7)};
  EXPECT_EQ(c.Execute("update planeten set bezeichnung = 'x' where planet_id = ?", seven), 0);
}

// An update that must meet its row and meets none fails the save, and the
// statements before it are rolled back.
TEST_P(DatabaseSteps, ExecuteStatementFailsAnUpdateThatMeetsNoRow) {
  Db().Run("insert into planeten (planet_id, bezeichnung) values (7, 'Vulkan')");
  const std::string insert = "insert into planeten (planet_id, bezeichnung) values (?, ?)";
  const std::string update = "update planeten set bezeichnung = ? where planet_id = ?";
  const std::string row = "select planet_id from planeten where planet_id = ?";
  const struct {
    std::int64_t planet;
    const char* line;
  } cases[] = {{7, "<BIG>Eintrag gespeichert</BIG>"},
               {8, "<BIG>Eintrag konnte nicht gespeichert werden</BIG>"}};
  for (const auto& k : cases) {
    ASSERT_TRUE(database_.OpenConnection(client_, Db().ConnectionSetting()));
    const Bound planet = Bound::Number(k.planet);
    const Statement statements[] = {{insert, {Bound::Number(k.planet + 20), Bound::Text("davor")}},
                                    {update, {Bound::Text("Vulkan"), planet}, row, planet}};
    Page page;
    ExecuteStatement(page, database_, statements);
    EXPECT_EQ(page, k.line) << k.planet;
  }
  EXPECT_EQ(Db().Count("select count(*) from planeten where planet_id in (27, 28)"), 1);
  EXPECT_EQ(Db().Count("select count(*) from planeten where planet_id = 27"), 1);
}

// Some ODBC drivers (MySQL's, by default) count only the rows an update
// changed: the update of a row sent back as it was reports none. The save
// then asks whether the row is there. A trigger that skips the update makes a
// SQLite catalogue report the same.
TEST_P(DatabaseSteps, ExecuteStatementTakesAnUpdateReportedAsNoneWhenItsRowIsThere) {
  if (!qorn_test::OnSqlite(GetParam())) GTEST_SKIP() << "the skipping trigger is SQLite's";
  Db().Run(
      "insert into planeten (planet_id, bezeichnung) values (7, 'Vulkan');"
      "create trigger wie_gehabt before update on planeten begin select raise(ignore); end");
  struct DropTrigger {
    Catalogue& db;
    ~DropTrigger() { db.Run("drop trigger if exists wie_gehabt"); }
  } const drop_trigger{Db()};
  ASSERT_TRUE(database_.OpenConnection(client_, Db().ConnectionSetting()));
  EXPECT_EQ(database_.connection().Execute(
                "update planeten set bezeichnung = 'Vulkan' where planet_id = 7", {}),
            0);
  const std::string update = "update planeten set bezeichnung = ? where planet_id = ?";
  const std::string row = "select planet_id from planeten where planet_id = ?";
  for (const std::int64_t number : {7, 8}) {
    ASSERT_TRUE(database_.OpenConnection(client_, Db().ConnectionSetting()));
    const Statement statements[] = {
        {update, {Bound::Text("Vulkan"), Bound::Number(number)}, row, Bound::Number(number)}};
    Page page;
    ExecuteStatement(page, database_, statements);
    EXPECT_EQ(page, number == 7 ? "<BIG>Eintrag gespeichert</BIG>"
                                : "<BIG>Eintrag konnte nicht gespeichert werden</BIG>")
        << number;
  }
}

TEST_P(DatabaseSteps, BoundValuesAreStoredAndFoundExactlyAsTyped) {
  // Windows-1252 bytes in, the same bytes out: quotes, comment and statement
  // separators, wildcards, backslashes, and characters that look like them.
  const std::string values[] = {
      "O'Brien",
      "'; drop table planeten; --",
      "\" or \"\"=\"",
      "a\\b\\'c",
      "/* x */",
      "100%_",
      "\x91quoted\x92 \x93twice\x94",
      "M\xFCller \x80 \x9F \x81",
      "\t\r\n",
  };
  int number = 10;
  for (const std::string& v : values) {
    Page page;
    ASSERT_TRUE(database_.OpenConnection(client_, Db().ConnectionSetting()));
    const Statement insert[] = {{"insert into planeten (planet_id, bezeichnung) values (?, ?)",
                                 {Bound::Number(number), Bound::Text(v)}}};
    ExecuteStatement(page, database_, insert);
    ASSERT_EQ(page, "<BIG>Eintrag gespeichert</BIG>") << v;
    ASSERT_TRUE(database_.OpenConnection(client_, Db().ConnectionSetting()));
    Query q(database_);
    ASSERT_TRUE(q.Open("select bezeichnung B from planeten where planet_id = ? and bezeichnung = ?",
                       {Bound::Number(number), Bound::Text(v)}));
    ASSERT_EQ(q.CountRecords(), 1u) << v;
    q.MoveFirst();
    EXPECT_EQ(q.ColumnText("B"), v);
    ++number;
  }
  EXPECT_EQ(Db().Count("select count(*) from planeten"), 1 + std::size(values));
}

INSTANTIATE_TEST_SUITE_P(AllBackends, DatabaseSteps, testing::ValuesIn(qorn_test::kAllBackends),
                         BackendParamName{});

}  // namespace
