// The client on each of its backends, through its public operations only: logins,
// bound values, column kinds, the keyset cursor, transactions, the pool and
// the failure memory, the schema version a catalogue records. One suite, run
// for every row of the backend table: SQLite, PostgreSQL, and ODBC
// (PostgreSQL's ODBC driver against the same cluster).
#include "adodb/adodb.h"  // first: the public header stands alone

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "adodb_test_catalogue.h"
#include "ascii.h"
#include "backends.h"
#include "catalogue_versions.h"
#include "failure_memory.h"
#include "pool.h"

namespace adodb_test {
namespace {

using adodb::Connection;
using adodb::Recordset;
using adodb::Value;

// Tables every backend creates from the same text, with the kinds an
// existing database may declare: numeric ids, numeric(p,s) measures.
constexpr const char* schema =
    "CREATE TABLE werte (nr INTEGER PRIMARY KEY, wort TEXT, kurz VARCHAR(20), ganz INTEGER,"
    " zahl NUMERIC, mass NUMERIC(10,2), gleit DOUBLE PRECISION);"
    "CREATE TABLE zeugen (nr INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "INSERT INTO zeugen VALUES (1, 'bleibt'), (2, 'auch');";

class Backends : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() != Backend::Sqlite && !pgtest::Cluster::IsConfigured()) {
      GTEST_SKIP() << "QORN_PG_ENV is not set: run through ctest, which starts the cluster";
    }
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
    catalogue_.emplace(GetParam(), schema);
  }

  Connection OpenGood() {
    Connection c;
    c.Open(adodb_test::TestClient(), catalogue_->GoodSetting());
    return c;
  }

  long Count(Connection& c, const char* table) {
    Recordset r;
    r.Open(std::string("select count(*) as n from ") + table, {}, c);
    return static_cast<long>(r.Field("n").AsInteger());
  }

  // Records VERSION the way qornadmin and its PostgreSQL script do: in the
  // file's user_version, or in the server's table schemaversion.
  void Record(int version) {
    if (GetParam() == Backend::Sqlite) {
      catalogue_->RunDirectly("PRAGMA user_version = " + std::to_string(version));
    } else {
      catalogue_->RunDirectly(
          "CREATE TABLE IF NOT EXISTS schemaversion (version integer NOT NULL);"
          "GRANT SELECT ON schemaversion TO PUBLIC;"
          "DELETE FROM schemaversion; INSERT INTO schemaversion VALUES (" +
          std::to_string(version) + ")");
    }
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
  }

  // The message of the failing open, or "" when it opens.
  std::string OpenFailure() {
    try {
      OpenGood();
      return "";
    } catch (const adodb::Error& error) {
      return error.what();
    }
  }

  std::optional<TestCatalogue> catalogue_;
};

TEST_P(Backends, OpensWithTheAccountsLogin) {
  Connection c;
  c.Open(adodb_test::TestClient(), catalogue_->GoodSetting());
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(Count(c, "zeugen"), 2);
}

TEST_P(Backends, RefusesBadLoginsAlikeAndNeverNamesThePassword) {
  const std::string user = catalogue_->user();
  const std::string password = catalogue_->password();
  struct Case {
    const char* what;
    std::string setting;
    const char* password_tried;
  };
  const Case cases[] = {
      {"wrong password", catalogue_->Setting("katalog", user, "Falsch;Wort1"), "Falsch;Wort1"},
      {"unknown user", catalogue_->Setting("katalog", "niemand", password), ""},
      {"empty password", catalogue_->Setting("katalog", user, ""), ""},
      {"unknown data source", catalogue_->Setting("DB9", user, password), ""},
      {"data source given as a path",
       catalogue_->Setting(catalogue_->folder() + "/katalog.db", user, password), ""},
      {"data source whose file is missing", catalogue_->Setting("anderer", user, password), ""},
      {"another provider",
       "Provider=SQLOLEDB;Data Source=katalog; User ID=" + user + "; Password=x; ", ""},
  };
  for (const Case& c : cases) {
    Connection connection;
    try {
      connection.Open(adodb_test::TestClient(), c.setting);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const adodb::Error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find(password), std::string::npos) << c.what << ": " << message;
      if (*c.password_tried != '\0') {
        EXPECT_EQ(message.find(c.password_tried), std::string::npos) << message;
      }
    }
    EXPECT_FALSE(connection.IsOpen()) << c.what;
  }
}

TEST_P(Backends, GivesAWrongPasswordAndAnUnknownUserTheSameMessage) {
  auto message_of = [](const std::string& setting) {
    Connection c;
    try {
      c.Open(adodb_test::TestClient(), setting);
    } catch (const adodb::Error& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  };
  EXPECT_EQ(message_of(catalogue_->Setting("katalog", catalogue_->user(), "falsch1")),
            message_of(catalogue_->Setting("katalog", "niemand", "falsch2")));
}

TEST_P(Backends, StoresAndFindsBoundValuesExactlyAsTyped) {
  const std::string typed[] = {
      "'; DELETE FROM zeugen; --",
      "\" OR \"1\"=\"1",
      "x' OR '1'='1",
      "?",
      "$1",
      "%",
      "_",
      "\\",
      "\\'",
      "/* ? */",
      "\x91 OR \x92"
      "1\x92=\x92"
      "1",  // curly quotes that look like SQL quotes
      "\x84Zitat\x93 \x8B\x9B \x96\x97",
      "M\xFCller-L\xFC"
      "denscheid \xDF",
      "   leading and trailing   ",
      "",
  };
  Connection c = OpenGood();
  long nr = 0;
  for (const std::string& text : typed) {
    ++nr;
    c.Execute("insert into werte (nr, wort, kurz) values (?, ?, ?)",
              {Value::Integer(nr), Value::Text(text), Value::Text(text.substr(0, 20))});
    Recordset r;
    r.Open("select nr as Nummer, wort as Wert from werte where wort = ?", {Value::Text(text)}, c);
    ASSERT_FALSE(r.IsEOF()) << text;
    EXPECT_EQ(r.Field("nummer").AsInteger(), nr) << text;
    EXPECT_EQ(r.Field("WERT").AsText(), text);
    r.MoveNext();
    EXPECT_TRUE(r.IsEOF()) << text;
  }
  EXPECT_EQ(Count(c, "zeugen"), 2);
  EXPECT_EQ(Count(c, "werte"), nr);
  // LIKE with a bound pattern: '%' and '_' act as wildcards, letter case counts.
  Recordset like;
  like.Open("select count(*) as n from werte where wort like '%' || ? || '%'",
            {Value::Text("m\xFC")}, c);
  EXPECT_EQ(like.Field("n").AsInteger(), 0);
  like.Open("select count(*) as n from werte where wort like '%' || ? || '%'",
            {Value::Text("M\xFC")}, c);
  EXPECT_EQ(like.Field("n").AsInteger(), 1);
}

TEST_P(Backends, RefusesAStatementTextHoldingTwoStatements) {
  Connection c = OpenGood();
  EXPECT_THROW(c.Execute("insert into zeugen values (3, 'x'); delete from zeugen", {}),
               adodb::Error);
  EXPECT_EQ(Count(c, "zeugen"), 2);
}

TEST_P(Backends, RefusesValuesThatDoNotMatchThePlaceholders) {
  Connection c = OpenGood();
  Recordset r;
  EXPECT_THROW(r.Open("select name from zeugen where nr = ?", {}, c), adodb::Error);
  EXPECT_THROW(c.Execute("delete from zeugen where nr = ?", {Value::Integer(1), Value::Integer(2)}),
               adodb::Error);
  EXPECT_EQ(Count(c, "zeugen"), 2);
}

TEST_P(Backends, ReadsNumericColumnsAsNumbersAndCharacterColumnsAsText) {
  Connection c = OpenGood();
  c.Execute(
      "insert into werte (nr, wort, kurz, ganz, zahl, mass, gleit) values (?, ?, ?, ?, ?, ?, ?)",
      {Value::Integer(1), Value::Text("12"), Value::Text("x"), Value::Integer(-5),
       Value::Integer(12), Value::Real(12.75), Value::Real(0.5)});
  c.Execute("insert into werte (nr, mass) values (2, 12)", {});
  Recordset r;
  r.Open("select nr, wort, kurz, ganz, zahl, mass, gleit from werte order by nr", {}, c);
  ASSERT_FALSE(r.IsEOF());
  EXPECT_EQ(r.Field("nr").kind(), Value::Kind::Integer);
  EXPECT_EQ(r.Field("wort").kind(), Value::Kind::Text);
  EXPECT_EQ(r.Field("wort").AsText(), "12");
  EXPECT_EQ(r.Field("kurz").AsText(), "x");
  EXPECT_EQ(r.Field("ganz").kind(), Value::Kind::Integer);
  EXPECT_EQ(r.Field("ganz").AsInteger(), -5);
  EXPECT_EQ(r.Field("zahl").kind(), Value::Kind::Integer);
  EXPECT_EQ(r.Field("zahl").AsInteger(), 12);
  EXPECT_EQ(r.Field("mass").kind(), Value::Kind::Real);
  EXPECT_EQ(r.Field("mass").AsReal(), 12.75);
  EXPECT_EQ(r.Field("gleit").AsReal(), 0.5);
  r.MoveNext();
  EXPECT_TRUE(r.Field("mass").IsNumber());
  EXPECT_EQ(r.Field("mass").AsReal(), 12.0);
  EXPECT_TRUE(r.Field("wort").IsNull());
  EXPECT_TRUE(r.Field("ganz").IsNull());
}

TEST_P(Backends, RoundTripsEveryByteOfTheCodePage) {
  // PostgreSQL text cannot hold a NUL byte; the client says so instead of cutting the text.
  const int first = GetParam() == Backend::Sqlite ? 0 : 1;
  std::string every;
  for (int b = first; b < 256; ++b) every += static_cast<char>(b);
  Connection c = OpenGood();
  c.Execute("insert into werte (nr, wort) values (1, ?)", {Value::Text(every)});
  Recordset r;
  r.Open("select wort from werte where wort = ?", {Value::Text(every)}, c);
  ASSERT_FALSE(r.IsEOF());
  EXPECT_EQ(r.Field("wort").AsText(), every);
  if (GetParam() != Backend::Sqlite) {
    EXPECT_THROW(c.Execute("insert into werte (nr, wort) values (2, ?)",
                           {Value::Text(std::string("a\0b", 3))}),
                 adodb::Error);
  }
}

TEST_P(Backends, TurnsTextWithoutAByteIntoQuestionMarks) {
  // Written by another program: a Cyrillic look-alike and an emoji.
  catalogue_->RunDirectly("insert into werte (nr, wort) values (1, 'A\xD0\x90-\xF0\x9F\x98\x80')");
  Connection c = OpenGood();
  Recordset r;
  r.Open("select wort from werte", {}, c);
  EXPECT_EQ(r.Field("wort").AsText(), "A?-?");
}

TEST_P(Backends, WalksTheKeysetAgainFromTheFirstRow) {
  Connection c = OpenGood();
  Recordset r;
  r.Open("select nr as ZPperson_no, name as ZPname from zeugen order by nr", {}, c);
  int rows = 0;
  while (!r.IsEOF()) {
    ++rows;
    r.MoveNext();
  }
  EXPECT_EQ(rows, 2);
  EXPECT_THROW(r.Field("zpname"), adodb::Error);  // no current row
  EXPECT_THROW(r.MoveNext(), adodb::Error);
  r.MoveFirst();
  ASSERT_FALSE(r.IsEOF());
  EXPECT_EQ(r.Field("ZPPERSON_NO").AsInteger(), 1);
  EXPECT_EQ(r.Field("zpname").AsText(), "bleibt");
  EXPECT_THROW(r.Field("ZPvorname"), adodb::Error);  // no such alias
  // The same lookups without raising, and the row count without walking.
  EXPECT_EQ(r.RecordCount(), 2u);
  EXPECT_EQ(r.ColumnIndex("ZPvorname"), Recordset::no_column);
  EXPECT_EQ(r.FieldAt(Recordset::no_column), nullptr);
  EXPECT_EQ(r.FieldAt(r.ColumnIndex("ZPNAME")), &r.Field("zpname"));

  Recordset empty;
  empty.Open("select name from zeugen where nr = ?", {Value::Integer(99)}, c);
  EXPECT_TRUE(empty.IsEOF());
  EXPECT_EQ(empty.RecordCount(), 0u);
  EXPECT_EQ(empty.FieldAt(empty.ColumnIndex("name")), nullptr);  // no current row
  empty.MoveFirst();
  EXPECT_TRUE(empty.IsEOF());
  empty.Close();
  empty.Close();
}

TEST_P(Backends, CommitsKeepAndRollbacksUndo) {
  Connection c = OpenGood();
  c.BeginTrans();
  c.Execute("insert into zeugen values (?, ?)", {Value::Integer(3), Value::Text("verworfen")});
  c.RollbackTrans();
  EXPECT_EQ(Count(c, "zeugen"), 2);

  c.BeginTrans();
  c.Execute("insert into zeugen values (?, ?)", {Value::Integer(3), Value::Text("bleibt")});
  c.CommitTrans();
  EXPECT_EQ(Count(c, "zeugen"), 3);

  // A save whose second statement fails leaves the first undone.
  c.BeginTrans();
  c.Execute("insert into zeugen values (?, ?)", {Value::Integer(4), Value::Text("erste")});
  EXPECT_THROW(
      c.Execute("insert into zeugen values (?, ?)", {Value::Integer(1), Value::Text("doppelt")}),
      adodb::Error);
  c.RollbackTrans();
  EXPECT_EQ(Count(c, "zeugen"), 3);
  EXPECT_THROW(c.CommitTrans(), adodb::Error);  // none open
}

TEST_P(Backends, TransactionRollsBackUnlessCommitted) {
  Connection c = OpenGood();
  {
    adodb::Transaction transaction(c);
    c.Execute("insert into zeugen values (?, ?)", {Value::Integer(3), Value::Text("verworfen")});
  }  // out of scope uncommitted: rolled back
  EXPECT_EQ(Count(c, "zeugen"), 2);

  try {
    adodb::Transaction transaction(c);
    c.Execute("insert into zeugen values (?, ?)", {Value::Integer(4), Value::Text("erste")});
    c.Execute("insert into zeugen values (?, ?)", {Value::Integer(1), Value::Text("doppelt")});
    ADD_FAILURE() << "the second insert repeats a key";
  } catch (const adodb::Error&) {
  }
  EXPECT_EQ(Count(c, "zeugen"), 2);

  {
    adodb::Transaction transaction(c);
    c.Execute("insert into zeugen values (?, ?)", {Value::Integer(3), Value::Text("bleibt")});
    transaction.Commit();
  }
  EXPECT_EQ(Count(c, "zeugen"), 3);

  // No transaction stays open: the next one begins.
  adodb::Transaction next(c);
  next.Commit();
}

TEST_P(Backends, ServesACatalogueThatRecordsNoVersionOrAKnownOne) {
  EXPECT_EQ(OpenFailure(), "") << "a catalogue made elsewhere records no version";
  Record(0);
  EXPECT_EQ(OpenFailure(), "");
  Record(qorn_schema::kCatalogueVersion);
  EXPECT_EQ(OpenFailure(), "");
}

TEST_P(Backends, RefusesANewerCatalogueWithAClearMessageOnTheErrorStream) {
  Record(999);
  testing::internal::CaptureStderr();
  const std::string failure = OpenFailure();
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string expected =
      "the catalogue has schema version 999, newer than this program knows (";
  EXPECT_EQ(failure.substr(0, expected.size()), expected) << failure;
  // The line names the names-file entry as the file spells it, not as the login typed it.
  EXPECT_EQ(errors.substr(
                0, std::string("qornisapi: data source KATALOG fails: ").size() + expected.size()),
            "qornisapi: data source KATALOG fails: " + expected)
      << errors;
  EXPECT_EQ(errors.find(catalogue_->password()), std::string::npos);
  Record(qorn_schema::kCatalogueVersion);
  EXPECT_EQ(OpenFailure(), "");
}

TEST_P(Backends, ReusesAPooledConnectionWithoutANewLogin) {
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  Connection c;
  c.Open(adodb_test::TestClient(), catalogue_->GoodSetting());
  c.Close();
  c.Close();  // twice is harmless
  c.Open(adodb_test::TestClient(), catalogue_->GoodSetting());
  EXPECT_EQ(Count(c, "zeugen"), 2);
  const auto after = adodb_test::TestClient().state().pool.Statistics();
  EXPECT_EQ(after.connects - before.connects, 1u);
  EXPECT_EQ(after.reuses - before.reuses, 1u);

  // A statement the database refuses leaves the connection itself sound.
  Recordset r;
  EXPECT_THROW(r.Open("select no_such_column from zeugen", {}, c), adodb::Error);
  c.Close();
  c.Open(adodb_test::TestClient(), catalogue_->GoodSetting());
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().connects - before.connects, 1u);
}

TEST_P(Backends, DiscardsAConnectionClosedInsideATransaction) {
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  {
    Connection c = OpenGood();
    c.BeginTrans();
    c.Execute("insert into zeugen values (?, ?)", {Value::Integer(3), Value::Text("offen")});
  }  // closed with the transaction open: rolled back, not pooled
  Connection c = OpenGood();
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().connects - before.connects, 2u);
  EXPECT_EQ(Count(c, "zeugen"), 2);
}

TEST_P(Backends, RemembersAFailedLoginForAFewSeconds) {
  const std::string wrong = catalogue_->Setting("katalog", catalogue_->user(), "falsch");
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  for (int i = 0; i < 3; ++i) {
    Connection c;
    EXPECT_THROW(c.Open(adodb_test::TestClient(), wrong), adodb::Error);
  }
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().connects - before.connects, 1u);
  // The good login is another setting and opens at once.
  EXPECT_NO_THROW(OpenGood());
}

// However a login spells the data source, the pool and the failure memory know
// one names-file entry: one connection serves every spelling.
TEST_P(Backends, KnowsEverySpellingOfADataSourceAsItsEntry) {
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  for (const char* spelling : {"katalog", "KATALOG", "  Katalog", "katalog   ", "\tkAtAlOg "}) {
    Connection c;
    c.Open(adodb_test::TestClient(),
           catalogue_->Setting(spelling, catalogue_->user(), catalogue_->password()));
    EXPECT_EQ(Count(c, "zeugen"), 2) << spelling;
  }
  const auto after = adodb_test::TestClient().state().pool.Statistics();
  EXPECT_EQ(after.connects - before.connects, 1u);
  EXPECT_EQ(after.reuses - before.reuses, 4u);
  EXPECT_EQ(after.idle, 1u);
  for (const char* spelling : {"katalog", "  KATALOG  "}) {
    Connection c;
    EXPECT_THROW(c.Open(adodb_test::TestClient(),
                        catalogue_->Setting(spelling, catalogue_->user(), "falsch")),
                 adodb::Error);
  }
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().connects - after.connects, 1u)
      << "the failure is remembered for the entry";
}

// Descriptors of the process: a connect that fails keeps none.
long OpenDescriptors() {
  long count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST_P(Backends, KeepsNoDescriptorOfAFailedConnect) {
  const std::string wrong = catalogue_->Setting("katalog", catalogue_->user(), "falsch");
  const std::string unknown = catalogue_->Setting("katalog", "niemand", "falsch");
  const auto fail = [](const std::string& setting) {
    Connection c;
    EXPECT_THROW(c.Open(adodb_test::TestClient(), setting, adodb::LoginCheck::Always),
                 adodb::Error);
  };
  fail(wrong);  // the first loads what every later one shares (a driver, the random source)
  fail(unknown);
  const long before = OpenDescriptors();
  for (int i = 0; i < 50; ++i) {
    fail(wrong);
    fail(unknown);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().idle, 0u);
}

TEST_P(Backends, ServesManyThreadsWithoutHandingOnATransaction) {
  // Each thread saves in turns, every other save rolled back; a connection that
  // came out of the pool with someone's transaction would refuse BeginTrans.
  constexpr int threads = 4, saves_per_thread = 20;
  const std::string setting = catalogue_->GoodSetting();
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < saves_per_thread; ++i) {
        try {
          Connection c;
          c.Open(adodb_test::TestClient(), setting);
          c.BeginTrans();
          c.Execute("insert into werte (nr, wort) values (?, ?)",
                    {Value::Integer(t * 1000 + i), Value::Text("Faden")});
          if (i % 2 == 0) {
            c.CommitTrans();
          } else if (i % 4 == 1) {
            c.RollbackTrans();
          }  // else: closed with the transaction open
        } catch (const adodb::Error&) {
          ++failures;
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  Connection c = OpenGood();
  EXPECT_EQ(Count(c, "werte"), threads * saves_per_thread / 2);
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& backend) {
  switch (backend.param) {
    case Backend::Sqlite: return "Sqlite";
    case Backend::Postgres: return "Postgres";
    case Backend::Odbc: return "Odbc";
  }
  return "Unknown";
}

// The backends this conformance suite runs on: one for every row of the
// client's backend table, so a new row cannot go without the suite.
constexpr Backend kSuiteBackends[] = {Backend::Sqlite, Backend::Postgres, Backend::Odbc};

INSTANTIATE_TEST_SUITE_P(AllBackends, Backends, ::testing::ValuesIn(kSuiteBackends), BackendName);

TEST(BackendTable, EveryRowRunsTheConformanceSuite) {
  std::set<std::string> rows, suite;
  for (const adodb::detail::Backend* row : adodb::detail::Backends())
    rows.insert(std::string(row->name));
  for (Backend backend : kSuiteBackends) suite.insert(adodb::detail::LowerAscii(NameOf(backend)));
  EXPECT_EQ(suite, rows);
}

// The pool's bound over all keys: five entries of the names file name one
// catalogue, so each login of the same account is a key of its own.
class PoolBound : public ::testing::Test {
 protected:
  void SetUp() override {
    adodb_test::TestClient().state().pool.CloseAll();
    adodb_test::TestClient().state().failures.Clear();
    std::ofstream names(catalogue_.folder() + "/datenquellen");
    for (int n = 1; n <= 5; ++n) names << "quelle" << n << " = sqlite:katalog.db\n";
  }
  void TearDown() override {
    adodb_test::TestClient().LimitPool(adodb::default_pool_limit);
    adodb_test::TestClient().state().pool.CloseAll();
  }
  std::string SettingOf(int n) const {
    return catalogue_.Setting("quelle" + std::to_string(n), catalogue_.user(),
                              catalogue_.password());
  }
  void OpenAndClose(int n) {
    Connection c;
    c.Open(adodb_test::TestClient(), SettingOf(n));
  }
  TestCatalogue catalogue_{Backend::Sqlite, schema};
};

TEST_F(PoolBound, KeepsAtMostTheLimitAndClosesTheConnectionIdleLongest) {
  adodb_test::TestClient().LimitPool(3);
  for (int n = 1; n <= 5; ++n) OpenAndClose(n);
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().idle, 3u);
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  OpenAndClose(5);
  OpenAndClose(4);
  OpenAndClose(3);
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().reuses - before.reuses, 3u)
      << "the three returned last stay";
  OpenAndClose(1);
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().connects - before.connects, 1u)
      << "the one returned first was closed";
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().idle, 3u);

  adodb_test::TestClient().LimitPool(1);  // a lower bound closes what is beyond it at once
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().idle, 1u);
  OpenAndClose(1);
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().connects - before.connects, 1u)
      << "the one kept is the newest";
}

TEST_F(PoolBound, ClosesIdleConnectionsOnAnyVisitAfterTheirTime) {
  for (int n = 1; n <= 3; ++n) OpenAndClose(n);
  ASSERT_EQ(adodb_test::TestClient().state().pool.Statistics().idle, 3u);
  const auto now = adodb::detail::PoolClock::now();
  adodb_test::TestClient().state().pool.Sweep(now + std::chrono::seconds(30));
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().idle, 3u) << "not idle long enough";
  // A visit that hands nothing back, as a login that fails to connect makes.
  EXPECT_EQ(
      adodb_test::TestClient().state().pool.Take("no such key", now + std::chrono::seconds(61)),
      nullptr);
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().idle, 0u);
}

// The PostgreSQL server checks its own logins; a SQLite catalogue's are checked here.
TEST(SqliteLogins, AreVerifiedOnceEvenForMoreConnectionsThanThePoolHolds) {
  adodb_test::TestClient().state().pool.CloseAll();
  adodb_test::TestClient().state().failures.Clear();
  TestCatalogue catalogue(Backend::Sqlite, schema);
  const auto open_good = [&] {
    Connection c;
    c.Open(adodb_test::TestClient(), catalogue.GoodSetting());
    return c;
  };
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  {
    Connection first = open_good();
    Connection second = open_good();  // a second physical connection while the first is held
  }
  adodb_test::TestClient().state().pool.CloseAll();
  Connection third = open_good();  // and a third after the pool was emptied
  third.Close();
  const auto after = adodb_test::TestClient().state().pool.Statistics();
  EXPECT_EQ(after.connects - before.connects, 3u);
  EXPECT_EQ(after.password_hashes - before.password_hashes, 1u);

  // A changed or removed account is checked afresh, not taken from memory.
  adodb_test::TestClient().state().pool.CloseAll();
  catalogue.RunDirectly("update konten set passwort_hash = 'ungueltig'");
  Connection refused;
  EXPECT_THROW(refused.Open(adodb_test::TestClient(), catalogue.GoodSetting()), adodb::Error);
  adodb_test::TestClient().state().failures.Clear();
  catalogue.RunDirectly("delete from konten");
  EXPECT_THROW(refused.Open(adodb_test::TestClient(), catalogue.GoodSetting()), adodb::Error);
}

// A pooled connection looks at its account again only once the file may have
// changed: writes of other connections and its own keep it in use while the
// account stays, and a change of the account ends it, whichever connection
// made the change, the pooled one itself included.
TEST(SqliteLogins, EndAPooledConnectionOnceTheAccountChangesWhoeverChangedIt) {
  adodb_test::TestClient().state().pool.CloseAll();
  adodb_test::TestClient().state().failures.Clear();
  TestCatalogue catalogue(Backend::Sqlite, schema);
  const auto statistics = [] { return adodb_test::TestClient().state().pool.Statistics(); };
  const auto before = statistics();
  Connection page;
  page.Open(adodb_test::TestClient(), catalogue.GoodSetting());
  page.Execute("insert into zeugen values (?, ?)", {Value::Integer(3), Value::Text("selbst")});
  page.Close();
  page.Open(adodb_test::TestClient(), catalogue.GoodSetting());
  page.Close();
  catalogue.RunDirectly("insert into zeugen values (4, 'daneben')");
  page.Open(adodb_test::TestClient(), catalogue.GoodSetting());
  Recordset rows;
  rows.Open("select count(*) as n from zeugen", {}, page);
  EXPECT_EQ(rows.Field("n").AsInteger(), 4);
  rows.Close();
  page.Close();
  EXPECT_EQ(statistics().connects - before.connects, 1u) << "every write kept the login";
  EXPECT_EQ(statistics().reuses - before.reuses, 2u);

  page.Open(adodb_test::TestClient(), catalogue.GoodSetting());
  page.Execute("update konten set passwort_hash = 'ungueltig'", {});
  page.Close();
  EXPECT_THROW(page.Open(adodb_test::TestClient(), catalogue.GoodSetting()), adodb::Error);
  EXPECT_EQ(statistics().idle, 0u) << "the pooled connection was closed, not handed out";
}

// Whether a checkpoint could move the whole log into the catalogue file and
// empty it: not while any connection still reads an older state.
bool LogEmptiesFully(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // A connection finds the log with its first read.
  EXPECT_EQ(sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr),
            SQLITE_OK);
  int log_frames = -1, moved = -1;
  const int rc =
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &moved);
  sqlite3_close(db);
  return rc == SQLITE_OK && log_frames == 0;
}

// On SQLite the reads of one use of a connection (a page) share one read
// transaction, from the take-out check on; it must end before the connection
// writes and when it goes back to the pool.
TEST(SqliteReads, ShareOneStateUntilTheConnectionWritesOrIsHandedBack) {
  adodb_test::TestClient().state().pool.CloseAll();
  adodb_test::TestClient().state().failures.Clear();
  TestCatalogue catalogue(Backend::Sqlite, schema);
  const auto count = [](Connection& c) {
    Recordset r;
    r.Open("select count(*) as n from zeugen", {}, c);
    return r.Field("n").AsInteger();
  };
  Connection page;
  page.Open(adodb_test::TestClient(), catalogue.GoodSetting());
  EXPECT_EQ(count(page), 2);
  catalogue.RunDirectly("insert into zeugen values (3, 'daneben')");
  EXPECT_EQ(count(page), 2);  // the page reads on in the state it began with

  page.Execute("insert into zeugen values (?, ?)", {Value::Integer(4), Value::Text("selbst")});
  EXPECT_EQ(count(page), 4);
  {
    adodb::Transaction save(page);
    page.Execute("insert into zeugen values (?, ?)",
                 {Value::Integer(5), Value::Text("gespeichert")});
    save.Commit();
  }
  EXPECT_EQ(count(page), 5);
  page.Close();

  catalogue.RunDirectly("insert into zeugen values (6, 'danach')");
  EXPECT_TRUE(LogEmptiesFully(catalogue.database()))
      << "an idle pooled connection still holds a read transaction";
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  page.Open(adodb_test::TestClient(), catalogue.GoodSetting());
  EXPECT_EQ(adodb_test::TestClient().state().pool.Statistics().reuses - before.reuses, 1u);
  EXPECT_EQ(count(page), 6);  // handed out again, it reads the newest state
}

// A read-only login's connection may open and close its read transaction, and
// nothing else: it is reused from the pool, reads, and still cannot save.
TEST(SqliteReads, OfAReadOnlyLoginComeFromThePoolAndNeverWrite) {
  adodb_test::TestClient().state().pool.CloseAll();
  adodb_test::TestClient().state().failures.Clear();
  TestCatalogue catalogue(Backend::Sqlite, schema);
  catalogue.RunDirectly(
      "alter table konten add column nur_lesen INTEGER NOT NULL DEFAULT 0;"
      "update konten set nur_lesen = 1");
  const auto before = adodb_test::TestClient().state().pool.Statistics();
  for (int use = 0; use < 3; ++use) {
    Connection page;
    page.Open(adodb_test::TestClient(), catalogue.GoodSetting());
    Recordset r;
    r.Open("select name from zeugen where nr = ?", {Value::Integer(1)}, page);
    EXPECT_EQ(r.Field("name").AsText(), "bleibt");
    EXPECT_THROW(page.BeginTrans(), adodb::Error);
    EXPECT_THROW(page.Execute("insert into zeugen values (7, 'nein')", {}), adodb::Error);
    EXPECT_THROW(page.Execute("begin deferred", {}), adodb::Error);
  }
  const auto after = adodb_test::TestClient().state().pool.Statistics();
  EXPECT_EQ(after.connects - before.connects, 1u);
  EXPECT_EQ(after.reuses - before.reuses, 2u);
}

}  // namespace
}  // namespace adodb_test
