// The PostgreSQL backend over libpq: statements with '?' numbered to $n,
// values sent as typed parameters, results read as text and turned into
// numbers by their column types.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ascii.h"
#include "backends.h"
#include "connection_lifetime.h"
#include "placeholders.h"
#include "postgres_location.h"
#include "postgres_session.h"
#include "statement_dialect.h"
#include "statement_memo.h"
#include "text_boundary.h"

namespace adodb::detail {
namespace {

// How long a connect may take before it counts as failed: a server on the
// same network answers in milliseconds; a dead one should not hold a page long.
constexpr auto connect_timeout = std::chrono::seconds(5);

constexpr const char* unreachable = "the PostgreSQL server cannot be reached";
constexpr const char* lost = "the connection to the PostgreSQL server was lost";

// Type numbers of the built-in types, fixed in PostgreSQL's catalogue.
constexpr Oid unknown_oid = 0, bool_oid = 16, int8_oid = 20, int2_oid = 21, int4_oid = 23,
              text_oid = 25, oid_oid = 26, float4_oid = 700, float8_oid = 701, numeric_oid = 1700;

// A numeric column's type modifier packs precision and scale after a 4-byte header.
constexpr int numeric_typmod_header = 4;

struct PqFinish {
  void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
using PgConnection = std::unique_ptr<PGconn, PqFinish>;

struct PqClear {
  void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PqClear>;

enum class ColumnKind { Integer, Real, Numeric, Boolean, Text };

ColumnKind KindOf(const PGresult* r, int column) {
  switch (PQftype(r, column)) {
    case int2_oid:
    case int4_oid:
    case int8_oid:
    case oid_oid: return ColumnKind::Integer;
    case float4_oid:
    case float8_oid: return ColumnKind::Real;
    case bool_oid: return ColumnKind::Boolean;
    case numeric_oid: {
      const int typmod = PQfmod(r, column);
      if (typmod < numeric_typmod_header) return ColumnKind::Numeric;  // no declared scale
      const int scale = (typmod - numeric_typmod_header) & 0xFFFF;
      return scale == 0 ? ColumnKind::Integer : ColumnKind::Real;
    }
    default: return ColumnKind::Text;
  }
}

Value RealFrom(std::string_view text) {
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || end != text.data() + text.size())
    throw Error("a number from the server cannot be read");
  return Value::Real(d);
}

// A whole number when it is written as one and fits, otherwise a real number.
Value NumberFrom(std::string_view text) {
  std::int64_t i = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
  if (ec == std::errc() && end == text.data() + text.size()) return Value::Integer(i);
  return RealFrom(text);
}

void AppendCell(std::vector<Value>& cells, ColumnKind kind, std::string_view text, bool keep_utf8) {
  switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Numeric: cells.push_back(NumberFrom(text)); return;
    case ColumnKind::Real: cells.push_back(RealFrom(text)); return;
    case ColumnKind::Boolean: CellWriter::AppendInteger(cells, text == "t" ? 1 : 0); return;
    case ColumnKind::Text: break;
  }
  CellWriter::AppendText(cells, text, keep_utf8);
}

void IgnoreNotice(void*, const char*) {}  // notices could quote values; nothing is logged

// The parameters of one call, typed, in the text format libpq sends.
class Parameters {
 public:
  explicit Parameters(std::span<const Value> values) {
    const std::size_t n = values.size();
    types_.resize(n);
    pointers_.resize(n);
    numbers_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Value& v = values[i];
      switch (v.kind()) {
        case Value::Kind::Null:
          types_[i] = unknown_oid;  // the server takes the type from where the NULL goes
          pointers_[i] = nullptr;
          break;
        case Value::Kind::Integer:
          types_[i] = int8_oid;
          numbers_[i] = Written(v.AsInteger());
          break;
        case Value::Kind::Real:
          types_[i] = float8_oid;
          numbers_[i] = Written(v.AsReal());
          break;
        case Value::Kind::Text:
          if (v.AsText().find('\0') != std::string::npos) {
            throw Error("PostgreSQL text cannot hold a NUL byte");
          }
          types_[i] = text_oid;
          pointers_[i] = v.AsText().c_str();
          break;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (values[i].IsNumber()) pointers_[i] = numbers_[i].c_str();
    }
  }

  int count() const { return static_cast<int>(types_.size()); }
  const Oid* types() const { return types_.data(); }
  const char* const* values() const { return pointers_.data(); }

 private:
  template <typename T>
  static std::string Written(T number) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, ec == std::errc() ? end : buffer);
  }

  std::vector<Oid> types_;
  std::vector<const char*> pointers_;
  std::vector<std::string> numbers_;
};

// A statement text as the connection keeps it: adapted and numbered, and,
// once prepared, the name of its prepared statement on the server and the
// parameter types it was prepared with.
struct KeptStatement {
  NumberedStatement numbered;
  std::string name;        // empty until prepared
  std::vector<Oid> types;  // as Parameters gave them at the prepare
};

// Names of prepared statements are this prefix and a number counted per
// connection, never used twice, so a name waiting to be released can never
// meet a new statement of the same name.
constexpr std::string_view prepared_prefix = "qorn_";

// PostgreSQL's answer to a prepared statement whose result columns changed
// under it (a table altered since the prepare): "cached plan must not change
// result type", feature_not_supported.
constexpr const char* stale_plan_state = "0A000";

bool HasState(const PGresult* r, const char* state) {
  const char* found = r == nullptr ? nullptr : PQresultErrorField(r, PG_DIAG_SQLSTATE);
  return found != nullptr && std::strcmp(found, state) == 0;
}

bool Succeeded(const PGresult* r) {
  const ExecStatusType status = PQresultStatus(r);
  return r != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

void ReadRows(const PGresult* r, QueryResult& result, bool keep_utf8) {
  const int width = PQnfields(r);
  const int rows = PQntuples(r);
  std::vector<ColumnKind> kinds(static_cast<std::size_t>(width));
  result.columns.clear();
  result.cells.clear();
  for (int c = 0; c < width; ++c) {
    kinds[static_cast<std::size_t>(c)] = KindOf(r, c);
    result.columns.push_back(LowerAscii(PQfname(r, c)));
  }
  result.cells.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    for (int c = 0; c < width; ++c) {
      if (PQgetisnull(r, row, c)) {
        CellWriter::AppendNull(result.cells);
        continue;
      }
      const std::string_view text(PQgetvalue(r, row, c),
                                  static_cast<std::size_t>(PQgetlength(r, row, c)));
      AppendCell(result.cells, kinds[static_cast<std::size_t>(c)], text, keep_utf8);
    }
  }
  result.rows = static_cast<std::size_t>(rows);
}

bool SameTypes(const std::vector<Oid>& kept, const Parameters& parameters) {
  return kept.size() == static_cast<std::size_t>(parameters.count()) &&
         std::equal(kept.begin(), kept.end(), parameters.types());
}

class PostgresSession final : public Session {
 public:
  PostgresSession(PgConnection c, LoginAge age) : connection_(std::move(c)), age_(age) {
    PQsetNoticeProcessor(connection_.get(), IgnoreNotice, nullptr);
  }

  void Begin() override { Command("BEGIN"); }
  bool BeginNewNumber() override {
    Command("BEGIN");
    try {
      Command(postgres_new_number_lock);  // waits while another add holds it
    } catch (const Error&) {
      Rollback();
      throw;
    }
    return true;
  }
  void Commit() override {
    // A transaction with a failed statement cannot commit; PostgreSQL would
    // answer COMMIT with a silent rollback, so say so instead.
    if (PQtransactionStatus(connection_.get()) == PQTRANS_INERROR) {
      Command("ROLLBACK");
      throw Error("the transaction held a failed statement and was rolled back");
    }
    Command("COMMIT");
  }
  void Rollback() override { Command("ROLLBACK"); }

  // PQcmdTuples: the rows an INSERT, UPDATE or DELETE met (an update counts
  // each row it rewrote, also with the values it had); empty for other commands.
  std::int64_t Execute(std::string_view statement, std::span<const Value> values) override {
    const PgResult r = Run(statement, values);
    const std::string_view count = PQcmdTuples(r.get());
    if (count.empty()) return 0;
    std::int64_t rows = 0;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), rows);
    return ec == std::errc() && end == count.data() + count.size() ? rows : -1;
  }

  void Query(std::string_view statement, std::span<const Value> values,
             QueryResult& result) override {
    const PgResult r = Run(statement, values);
    ReadRows(r.get(), result, keep_utf8_);
  }

  // The queries go to the server in one pipeline, each (and the prepare of
  // one not prepared yet) behind the other, with one sync at the end, and are
  // read back in order: one round trip instead of one each. Outside a
  // transaction a query the pipeline did not answer (it failed, or one before
  // it did and the server skipped the rest) runs again alone, which answers
  // it exactly as it would have been answered without the pipeline. Inside a
  // transaction the first failure ends the transaction, so the queries after
  // it fail with it, as they would one after another; none runs again.
  void QueryEach(std::span<BatchedQuery> queries) override {
    const PGTransactionStatusType status = PQtransactionStatus(connection_.get());
    if (queries.size() < 2 || (status != PQTRANS_IDLE && status != PQTRANS_INTRANS) ||
        !Pipelined(queries)) {
      Session::QueryEach(queries);
      return;
    }
    if (unsound_ || status == PQTRANS_INTRANS) return;  // every failure stands
    for (BatchedQuery& q : queries) {
      if (q.failure) QueryAlone(q);
    }
  }

  bool InTransaction() const override {
    const PGTransactionStatusType status = PQtransactionStatus(connection_.get());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
  }

  // An idle connection has nothing to read; anything the server sends now is
  // its goodbye (a restart or an administrator ending the session).
  bool IsUsable() override {
    if (unsound_ || PQstatus(connection_.get()) != CONNECTION_OK) return false;
    pollfd descriptor{PQsocket(connection_.get()), POLLIN, 0};
    if (descriptor.fd < 0) return false;
    return poll(&descriptor, 1, 0) == 0;
  }

  // The server checked the login at connect, and only a new connection asks it again.
  bool IsLoginCurrent() override { return age_.WithinLifetime(); }

 private:
  // Each text is prepared once per connection, as a named statement with the
  // parameter types its values give (the types an unnamed statement gets
  // today), and from then on only executed. A call whose values give other
  // types (a NULL where a number was) runs as an unnamed statement, typed by
  // its own values, so the server infers nothing differently. A prepare the
  // server refuses leaves the text unprepared and the call runs unnamed as
  // well, unless the refusal ended the transaction it ran in: then the
  // refusal is the answer, as the unnamed statement's would have been.
  PgResult Run(std::string_view statement, std::span<const Value> values) {
    KeptStatement& kept = Kept(statement);
    if (kept.numbered.placeholders != values.size()) {
      throw Error("the statement's placeholders and the values given differ in number");
    }
    const Parameters parameters(values);
    if (kept.name.empty()) Prepare(kept, parameters);
    if (kept.name.empty() || !SameTypes(kept.types, parameters))
      return Unnamed(kept.numbered, parameters);
    PgResult r(PQexecPrepared(connection_.get(), kept.name.c_str(), parameters.count(),
                              parameters.values(), nullptr, nullptr, 0));
    if (HasState(r.get(), stale_plan_state)) {
      // The table changed under the prepared plan: the name is released and
      // the text prepared anew, and, outside a transaction (where the failed
      // call changed nothing), the call runs once more.
      Release(kept);
      if (PQtransactionStatus(connection_.get()) == PQTRANS_IDLE) {
        KeptStatement& again = Kept(statement);
        Prepare(again, parameters);
        if (again.name.empty()) return Unnamed(again.numbered, parameters);
        r.reset(PQexecPrepared(connection_.get(), again.name.c_str(), parameters.count(),
                               parameters.values(), nullptr, nullptr, 0));
      }
    }
    Check(r.get());
    return r;
  }

  PgResult Unnamed(const NumberedStatement& numbered, const Parameters& parameters) {
    PgResult r(PQexecParams(connection_.get(), numbered.text.c_str(), parameters.count(),
                            parameters.types(), parameters.values(), nullptr, nullptr, 0));
    Check(r.get());
    return r;
  }

  void Prepare(KeptStatement& kept, const Parameters& parameters) {
    ReleaseWaiting();
    std::string name = NextName();
    const PgResult r(PQprepare(connection_.get(), name.c_str(), kept.numbered.text.c_str(),
                               parameters.count(), parameters.types()));
    if (Succeeded(r.get())) {
      kept.name = std::move(name);
      kept.types.assign(parameters.types(), parameters.types() + parameters.count());
      return;
    }
    if (PQstatus(connection_.get()) != CONNECTION_OK ||
        PQtransactionStatus(connection_.get()) == PQTRANS_INERROR) {
      Check(r.get());
    }
  }

  std::string NextName() {
    return std::string(prepared_prefix) + std::to_string(++prepared_count_);
  }

  // The names of statements the memo let go (or whose plan went stale) are
  // released with the next prepare, while no transaction is open: a
  // DEALLOCATE that failed inside one would end it.
  void Release(KeptStatement& kept) {
    if (!kept.name.empty()) waiting_release_.push_back(std::move(kept.name));
    kept.name.clear();
    kept.types.clear();
  }

  void ReleaseWaiting() {
    if (waiting_release_.empty() || PQtransactionStatus(connection_.get()) != PQTRANS_IDLE) return;
    std::string sql;
    for (const std::string& name : waiting_release_) sql += "DEALLOCATE " + name + ";";
    waiting_release_.clear();
    const PgResult r(PQexec(connection_.get(), sql.c_str()));
    (void)r;  // a name the server no longer knows needs no release
  }

  // One query of a pipeline as it will be sent.
  struct Planned {
    std::string text;  // the numbered text, for the prepare
    std::string name;  // the prepared statement's name
    std::optional<Parameters> parameters;
    bool prepare = false;  // the prepare goes in the pipeline too
    bool unnamed = false;  // runs as an unnamed statement
  };

  // False when a query's values do not match its placeholders: it is then
  // left to fail alone.
  bool PlanEach(std::span<BatchedQuery> queries, std::vector<Planned>& plan) {
    for (std::size_t i = 0; i < queries.size(); ++i) {
      KeptStatement& kept = Kept(queries[i].statement);
      if (kept.numbered.placeholders != queries[i].values.size()) return false;
      Planned& p = plan[i];
      p.parameters.emplace(queries[i].values);
      p.text = kept.numbered.text;
      if (kept.name.empty()) {
        p.name = NextName();
        p.prepare = true;
      } else if (SameTypes(kept.types, *p.parameters)) {
        p.name = kept.name;
      } else {
        p.unnamed = true;
      }
    }
    return true;
  }

  // Sends every query of the batch in one pipeline and reads the answers;
  // false when the pipeline could not be used at all (nothing was sent).
  // Answered queries hold their result; the others hold a failure.
  bool Pipelined(std::span<BatchedQuery> queries) {
    std::vector<Planned> plan(queries.size());
    // A value PostgreSQL cannot take (Parameters throws) leaves the pipeline
    // unused, and each query runs alone and answers for itself.
    try {
      if (!PlanEach(queries, plan)) return false;
    } catch (const std::exception&) {
      return false;
    }
    ReleaseWaiting();
    PGconn* c = connection_.get();
    if (PQenterPipelineMode(c) != 1) return false;
    bool sent = true;
    for (const Planned& p : plan) {
      const Parameters& v = *p.parameters;
      if (p.unnamed) {
        sent = PQsendQueryParams(c, p.text.c_str(), v.count(), v.types(), v.values(), nullptr,
                                 nullptr, 0) == 1;
      } else {
        if (p.prepare)
          sent = PQsendPrepare(c, p.name.c_str(), p.text.c_str(), v.count(), v.types()) == 1;
        sent = sent && PQsendQueryPrepared(c, p.name.c_str(), v.count(), v.values(), nullptr,
                                           nullptr, 0) == 1;
      }
      if (!sent) break;
    }
    sent = sent && PQpipelineSync(c) == 1;
    if (!sent) {
      // The pipeline is in an unknown state: the connection is not trusted
      // again, and every query counts as failed.
      unsound_ = true;
      for (BatchedQuery& q : queries) q.failure = lost;
      return true;
    }
    for (std::size_t i = 0; i < queries.size(); ++i) {
      Planned& p = plan[i];
      if (p.prepare) {
        const PgResult prepared = NextResult();
        if (Succeeded(prepared.get())) {
          // Kept as prepared unless the memo let the text go meanwhile
          // (a batch longer than the memo): then the name is released.
          if (KeptStatement* kept = adapted_.Peek(queries[i].statement);
              kept != nullptr && kept->name.empty()) {
            kept->name = p.name;
            kept->types.assign(p.parameters->types(),
                               p.parameters->types() + p.parameters->count());
          } else {
            waiting_release_.push_back(p.name);
          }
        }
      }
      const PgResult r = NextResult();
      if (Succeeded(r.get())) {
        ReadRows(r.get(), queries[i].result, keep_utf8_);
      } else {
        queries[i].failure = "not answered in the pipeline";
      }
    }
    const PgResult sync(PQgetResult(c));
    if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || PQexitPipelineMode(c) != 1)
      unsound_ = true;
    return true;
  }

  // The next answer of the pipeline, and the end of that command's answers.
  PgResult NextResult() {
    PgResult r(PQgetResult(connection_.get()));
    if (r != nullptr) {
      while (PGresult* rest = PQgetResult(connection_.get())) PQclear(rest);
    }
    return r;
  }

  // PostgreSQL's LIKE takes a backslash as its escape by default, the
  // statements expect none.
  std::string Adapted(std::string_view statement) const override {
    return LikeWithoutEscape(statement);
  }

  // The statement as PostgreSQL runs it: adapted, and $n for each '?', and
  // its prepared statement. Kept per connection (statement_memo.h), so each
  // text is adapted and prepared once.
  KeptStatement& Kept(std::string_view statement) {
    return adapted_.Find(
        statement,
        [this](std::string_view text) {
          return KeptStatement{NumberPlaceholders(Adapted(text)), {}, {}};
        },
        [this](KeptStatement& evicted) noexcept {
          try {
            Release(evicted);
          } catch (...) {
            unsound_ = true;  // out of memory: the server's names are lost track of
          }
        });
  }

  void Command(const char* sql) { Check(PgResult(PQexec(connection_.get(), sql)).get()); }

  // The SQLSTATE names the fault; the server's own text is added only for
  // faults in the statement text, since other messages may quote a value.
  void Check(const PGresult* r) {
    if (Succeeded(r)) return;
    if (r == nullptr || PQstatus(connection_.get()) != CONNECTION_OK) {
      throw Error(lost);
    }
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    std::string message = "PostgreSQL refused the statement: SQLSTATE ";
    message += state == nullptr ? "?????" : state;
    if (state != nullptr && std::strncmp(state, "42", 2) == 0) {
      const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
      if (primary != nullptr) {
        message += ": ";
        message += primary;
      }
    }
    throw Error(message);
  }

  PgConnection connection_;
  StatementMemo<KeptStatement> adapted_;
  std::vector<std::string> waiting_release_;  // prepared statements to DEALLOCATE
  std::uint64_t prepared_count_ = 0;
  bool unsound_ = false;  // a pipeline left in an unknown state: never reused
  LoginAge age_;
};

// Connects and waits for the connect at most connect_timeout for every host
// and address of the location together. The connect runs step by step so
// that the SQLSTATE verbosity is set before the server can answer: libpq 15
// keeps a failed connect's SQLSTATE to itself (no PGresult is left behind),
// and with that verbosity its message ends in "SEVERITY:  SQLSTATE" instead
// of the server's words, which are in the server's lc_messages.
PgConnection Connected(const PostgresConnectKeywords& parameters) {
  PgConnection connection(PQconnectStartParams(parameters.keywords(), parameters.values(), 0));
  if (connection == nullptr) throw Error("the PostgreSQL client is out of memory");
  PQsetErrorVerbosity(connection.get(), PQERRORS_SQLSTATE);
  const auto deadline = std::chrono::steady_clock::now() + connect_timeout;
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;  // as libpq asks just after the start
  while (PQstatus(connection.get()) != CONNECTION_BAD && step != PGRES_POLLING_OK &&
         step != PGRES_POLLING_FAILED) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw Error(unreachable);
    pollfd descriptor{PQsocket(connection.get()),
                      static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (descriptor.fd < 0) break;
    const int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) throw Error(unreachable);
    if (ready <= 0) continue;
    step = PQconnectPoll(connection.get());
  }
  if (PQstatus(connection.get()) == CONNECTION_OK) {
    PQsetErrorVerbosity(connection.get(), PQERRORS_DEFAULT);  // statements read the result's fields
    return connection;
  }
  // libpq's text names the user; only the kind of fault is passed on.
  const std::string state = SqlstateOfConnectMessage(PQerrorMessage(connection.get()));
  if (state.empty()) throw Error(unreachable);
  // Class 28, invalid authorization: a wrong password (28P01) or a user the
  // server does not let in (28000), both an answer of a working server.
  if (state.compare(0, 2, "28") == 0) throw Error(login_refused);
  throw Error("the PostgreSQL server refused the connection: SQLSTATE " + state);
}

}  // namespace

std::unique_ptr<Session> OpenPostgresSession(ClientState& client, const std::string& uri,
                                             const std::string& user, const std::string& password) {
  const LoginAge age(client.connection_lifetime);  // counted from before the connect
  if (!IsUsableLogin(user, password)) throw Error(login_refused);
  const PostgresConnectKeywords parameters(uri, user, password);
  return std::make_unique<PostgresSession>(Connected(parameters), age);
}

}  // namespace adodb::detail
