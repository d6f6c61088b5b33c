// Statements a connection keeps prepared and queries sent together
// (QueryBatch), through the public operations: every answer as a lone
// Recordset::Open gives it, on every backend; on PostgreSQL also what breaks
// prepared statements (parameter types that change between calls, a table
// altered under a prepared plan, a failed statement in a transaction, a lost
// connection) and the release of the statements the memo lets go.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "adodb/adodb.h"
#include "adodb_test_catalogue.h"
#include "statement_memo.h"

namespace adodb_test {
namespace {

using adodb::Connection;
using adodb::QueryBatch;
using adodb::Recordset;
using adodb::Value;

constexpr const char* schema =
    "CREATE TABLE leute (nr INTEGER PRIMARY KEY, name TEXT, partner INTEGER);"
    "INSERT INTO leute VALUES (1, 'Aster', 2), (2, 'Birke', 1), (3, 'Ceder', NULL), (4, 'Distel', 3);";

constexpr const char* by_number = "select nr, name from leute where nr = ?";
constexpr const char* partners =
    "select p.nr, p.name from leute l join leute p on p.nr = l.partner where l.nr = ?";
constexpr const char* all_after = "select nr, name from leute where nr > ? order by nr";
constexpr const char* unknown_table = "select nr from fehlt where nr = ?";

// Every row of a result as "nr:name;", the cursor walked once.
std::string Rows(Recordset& r) {
  std::string rows;
  for (; !r.IsEOF(); r.MoveNext()) {
    rows += std::to_string(r.Field("nr").AsInteger()) + ":" + r.Field("name").AsText() + ";";
  }
  return rows;
}

struct Asked {
  const char* statement;
  std::int64_t number;
};

class Together : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() != Backend::Sqlite && !pgtest::Cluster::IsConfigured()) {
      GTEST_SKIP() << "QORN_PG_ENV is not set: run through ctest, which starts the cluster";
    }
    TestClient().state().pool.CloseAll();
    TestClient().state().failures.Clear();
    catalogue_.emplace(GetParam(), schema);
    connection_.Open(TestClient(), catalogue_->GoodSetting());
  }

  // The answer of a lone Open, or "refused".
  std::string Alone(const char* statement, std::int64_t number) {
    Recordset r;
    try {
      r.Open(statement, {Value::Integer(number)}, connection_);
    } catch (const adodb::Error&) {
      return "refused";
    }
    return Rows(r);
  }

  // Runs the queries as one batch into RESULTS; what Run says of each.
  std::vector<bool> RunTogether(const std::vector<Asked>& asked, std::vector<Recordset>& results) {
    results = std::vector<Recordset>(asked.size());
    QueryBatch together(connection_);
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const Value number = Value::Integer(asked[i].number);
      together.Add(asked[i].statement, {&number, 1}, results[i]);
    }
    return together.Run();
  }

  std::optional<TestCatalogue> catalogue_;
  Connection connection_;
};

// Batches whose answers must equal the lone answers, in order: all answered,
// one refused among them (first, in the middle, last), an empty result.
const std::vector<std::vector<Asked>> batches = {
    {{by_number, 1}, {partners, 1}, {all_after, 2}, {by_number, 4}},
    {{unknown_table, 1}, {by_number, 2}, {partners, 2}},
    {{by_number, 3}, {unknown_table, 1}, {partners, 4}, {all_after, 0}},
    {{partners, 3}, {by_number, 99}, {unknown_table, 2}},
    {{by_number, 1}, {by_number, 1}},
};

TEST_P(Together, AnswersEachQueryAsItsOwnOpenWould) {
  for (int round = 0; round < 2; ++round) {  // the second round runs prepared statements
    for (const std::vector<Asked>& batch : batches) {
      std::vector<Recordset> results;
      const std::vector<bool> ran = RunTogether(batch, results);
      ASSERT_EQ(ran.size(), batch.size());
      for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::string got = ran[i] ? Rows(results[i]) : "refused";
        EXPECT_EQ(got, Alone(batch[i].statement, batch[i].number))
            << "round " << round << ", query " << i;
        if (!ran[i]) {
          EXPECT_EQ(results[i].RecordCount(), 0u);
        }
      }
    }
  }
}

TEST_P(Together, AnswersInsideATransactionAndKeepsItOpen) {
  adodb::Transaction transaction(connection_);
  connection_.Execute("insert into leute values (5, 'Eibe', 4)", {});
  std::vector<Recordset> results;
  EXPECT_EQ(RunTogether({{by_number, 5}, {partners, 5}}, results), (std::vector<bool>{true, true}));
  EXPECT_EQ(Rows(results[0]), "5:Eibe;");
  EXPECT_EQ(Rows(results[1]), "4:Distel;");
  transaction.Commit();
  EXPECT_EQ(Alone(by_number, 5), "5:Eibe;");
}

// An update that holds a row may stand first, as an edit save holds its
// record before it reads it: its result is empty, the queries behind it
// answer. Inside a transaction a refused query ends it on PostgreSQL, whose
// pipeline then answers none after it, as one query after another would.
TEST_P(Together, HoldsARowFirstInsideATransaction) {
  {
    adodb::Transaction transaction(connection_);
    std::vector<Recordset> results;
    EXPECT_EQ(RunTogether(
                  {{"update leute set name = name where nr = ?", 1}, {by_number, 1}, {partners, 1}},
                  results),
              (std::vector<bool>{true, true, true}));
    EXPECT_EQ(results[0].RecordCount(), 0u);
    EXPECT_EQ(Rows(results[1]), "1:Aster;");
    EXPECT_EQ(Rows(results[2]), "2:Birke;");
    transaction.Commit();
  }
  adodb::Transaction failing(connection_);
  std::vector<Recordset> results;
  const std::vector<bool> ran =
      RunTogether({{by_number, 1}, {unknown_table, 1}, {by_number, 2}}, results);
  EXPECT_EQ(ran[0], true);
  EXPECT_EQ(ran[1], false);
  if (GetParam() == Backend::Postgres) {
    EXPECT_EQ(ran[2], false);
  }
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& backend) {
  return std::string(NameOf(backend.param));
}

INSTANTIATE_TEST_SUITE_P(AllBackends, Together,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::Odbc),
                         BackendName);

// PostgreSQL's own: what the server keeps prepared for the connection.
class Prepared : public Together {
 protected:
  long PreparedOnServer(const std::string& text_like) {
    Recordset r;
    r.Open("select count(*) as n from pg_prepared_statements where statement like ?",
           {Value::Text(text_like)}, connection_);
    return static_cast<long>(r.Field("n").AsInteger());
  }
};

TEST_P(Prepared, PreparesEachTextOnceAndRunsItAgainAndAgain) {
  const char* const names[] = {"Aster", "Birke", "Ceder", "Distel"};
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(Alone(by_number, i), std::to_string(i) + ":" + names[i - 1] + ";");
  EXPECT_EQ(PreparedOnServer("select nr, name from leute where nr = $1"), 1);
}

TEST_P(Prepared, TypesEachCallByItsOwnValues) {
  // Prepared with a number first; a NULL, a text and a real number later
  // are typed as an unnamed statement types them.
  const char* kind = "select coalesce(cast(? as text), 'leer') as name";
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {{Value::Integer(7), "7"},
                        {Value(), "leer"},
                        {Value::Text("sieben"), "sieben"},
                        {Value::Real(0.5), "0.5"},
                        {Value::Integer(8), "8"}};
  for (const Case& c : cases) {
    Recordset r;
    r.Open(kind, {c.value}, connection_);
    EXPECT_EQ(r.Field("name").AsText(), c.text);
  }
}

TEST_P(Prepared, PreparesAgainWhenTheTableChangesUnderThePlan) {
  const char* everything = "select * from leute where nr = ?";
  Recordset before;
  before.Open(everything, {Value::Integer(1)}, connection_);
  EXPECT_EQ(before.ColumnIndex("farbe"), Recordset::no_column);
  catalogue_->RunDirectly("ALTER TABLE leute ADD COLUMN farbe TEXT DEFAULT 'gruen'");
  Recordset after;
  after.Open(everything, {Value::Integer(1)}, connection_);
  EXPECT_EQ(after.Field("farbe").AsText(), "gruen");
  // In a batch as well.
  catalogue_->RunDirectly("ALTER TABLE leute DROP COLUMN farbe");
  std::vector<Recordset> results;
  EXPECT_EQ(RunTogether({{everything, 1}, {by_number, 1}}, results),
            (std::vector<bool>{true, true}));
  EXPECT_EQ(results[0].ColumnIndex("farbe"), Recordset::no_column);
  EXPECT_EQ(results[0].Field("name").AsText(), "Aster");
}

TEST_P(Prepared, AFailedStatementInATransactionSaysItsOwnFault) {
  adodb::Transaction transaction(connection_);
  Recordset r;
  try {
    r.Open(unknown_table, {Value::Integer(1)}, connection_);
    FAIL() << "the unknown table was not refused";
  } catch (const adodb::Error& e) {
    EXPECT_NE(std::string(e.what()).find("SQLSTATE 42P01"), std::string::npos) << e.what();
  }
  EXPECT_THROW(transaction.Commit(), adodb::Error);
}

TEST_P(Prepared, ReleasesTheStatementsTheMemoLetsGo) {
  const std::size_t texts = adodb::detail::statements_kept + 16;
  for (std::size_t i = 0; i < texts; ++i) {
    Recordset r;
    r.Open("select nr, name from leute where nr = ? and " + std::to_string(i) + " = " +
               std::to_string(i),
           {Value::Integer(1)}, connection_);
    EXPECT_EQ(Rows(r), "1:Aster;");
  }
  EXPECT_LE(PreparedOnServer("select nr, name from leute where nr = $1 and %"),
            static_cast<long>(adodb::detail::statements_kept));
}

TEST_P(Prepared, ABatchOnALostConnectionRunsNothingAndTheConnectionIsNotKept) {
  EXPECT_EQ(Alone(by_number, 1), "1:Aster;");
  catalogue_->RunDirectly(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
      catalogue_->user() + "'");
  std::vector<Recordset> results;
  EXPECT_EQ(RunTogether({{by_number, 1}, {partners, 1}}, results),
            (std::vector<bool>{false, false}));
  connection_.Close();
  connection_.Open(TestClient(), catalogue_->GoodSetting());
  EXPECT_EQ(Alone(by_number, 1), "1:Aster;");
}

INSTANTIATE_TEST_SUITE_P(Postgres, Prepared, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace adodb_test
