// The PostgreSQL backend over libpq: statements with '?' numbered to $n,
// values sent as typed parameters, results read as text and turned into
// numbers by their column types.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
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

// Type numbers of the built-in types, fixed in PostgreSQL's catalogue.
constexpr Oid unknown_oid = 0, bool_oid = 16, int8_oid = 20, int2_oid = 21, int4_oid = 23, text_oid = 25,
              oid_oid = 26, float4_oid = 700, float8_oid = 701, numeric_oid = 1700;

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
    case int2_oid: case int4_oid: case int8_oid: case oid_oid:
      return ColumnKind::Integer;
    case float4_oid: case float8_oid:
      return ColumnKind::Real;
    case bool_oid:
      return ColumnKind::Boolean;
    case numeric_oid: {
      const int typmod = PQfmod(r, column);
      if (typmod < numeric_typmod_header) return ColumnKind::Numeric;  // no declared scale
      const int scale = (typmod - numeric_typmod_header) & 0xFFFF;
      return scale == 0 ? ColumnKind::Integer : ColumnKind::Real;
    }
    default:
      return ColumnKind::Text;
  }
}

Value RealFrom(std::string_view text) {
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || end != text.data() + text.size()) throw Error("a number from the server cannot be read");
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
    case ColumnKind::Numeric:
      cells.push_back(NumberFrom(text));
      return;
    case ColumnKind::Real:
      cells.push_back(RealFrom(text));
      return;
    case ColumnKind::Boolean:
      CellWriter::AppendInteger(cells, text == "t" ? 1 : 0);
      return;
    case ColumnKind::Text:
      break;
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

  void Query(std::string_view statement, std::span<const Value> values, QueryResult& result) override {
    PgResult r = Run(statement, values);
    const int width = PQnfields(r.get());
    const int rows = PQntuples(r.get());
    std::vector<ColumnKind> kinds(static_cast<std::size_t>(width));
    result.columns.clear();
    for (int c = 0; c < width; ++c) {
      kinds[static_cast<std::size_t>(c)] = KindOf(r.get(), c);
      result.columns.push_back(LowerAscii(PQfname(r.get(), c)));
    }
    result.cells.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
      for (int c = 0; c < width; ++c) {
        if (PQgetisnull(r.get(), row, c)) {
          CellWriter::AppendNull(result.cells);
          continue;
        }
        const std::string_view text(PQgetvalue(r.get(), row, c),
                                    static_cast<std::size_t>(PQgetlength(r.get(), row, c)));
        AppendCell(result.cells, kinds[static_cast<std::size_t>(c)], text, keep_utf8_);
      }
    }
    result.rows = static_cast<std::size_t>(rows);
  }

  bool InTransaction() const override {
    const PGTransactionStatusType status = PQtransactionStatus(connection_.get());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
  }

  // An idle connection has nothing to read; anything the server sends now is
  // its goodbye (a restart or an administrator ending the session).
  bool IsUsable() override {
    if (PQstatus(connection_.get()) != CONNECTION_OK) return false;
    pollfd descriptor{PQsocket(connection_.get()), POLLIN, 0};
    if (descriptor.fd < 0) return false;
    return poll(&descriptor, 1, 0) == 0;
  }

  // The server checked the login at connect, and only a new connection asks it again.
  bool IsLoginCurrent() override { return age_.WithinLifetime(); }

 private:
  PgResult Run(std::string_view statement, std::span<const Value> values) {
    const NumberedStatement& numbered = AdaptedOnce(statement);
    if (numbered.placeholders != values.size()) {
      throw Error("the statement's placeholders and the values given differ in number");
    }
    const Parameters parameters(values);
    PgResult r(PQexecParams(connection_.get(), numbered.text.c_str(), parameters.count(), parameters.types(),
                            parameters.values(), nullptr, nullptr, 0));
    Check(r.get());
    return r;
  }

  // PostgreSQL's LIKE takes a backslash as its escape by default, the
  // statements expect none.
  std::string Adapted(std::string_view statement) const override { return LikeWithoutEscape(statement); }

  // The statement as PostgreSQL runs it: adapted, and $n for each '?'.
  // Kept per connection (statement_memo.h), so each text is adapted once.
  const NumberedStatement& AdaptedOnce(std::string_view statement) {
    return adapted_.Find(statement, [this](std::string_view text) { return NumberPlaceholders(Adapted(text)); });
  }

  void Command(const char* sql) { Check(PgResult(PQexec(connection_.get(), sql)).get()); }

  // The SQLSTATE names the fault; the server's own text is added only for
  // faults in the statement text, since other messages may quote a value.
  void Check(const PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    if (r != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return;
    if (r == nullptr || PQstatus(connection_.get()) != CONNECTION_OK) {
      throw Error("the connection to the PostgreSQL server was lost");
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
  StatementMemo<NumberedStatement> adapted_;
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
  while (PQstatus(connection.get()) != CONNECTION_BAD && step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw Error(unreachable);
    pollfd descriptor{PQsocket(connection.get()), static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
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

std::unique_ptr<Session> OpenPostgresSession(ClientState& client, const std::string& uri, const std::string& user,
                                             const std::string& password) {
  const LoginAge age(client.connection_lifetime);  // first: a wrong lifetime setting refuses the connect untried
  if (!IsUsableLogin(user, password)) throw Error(login_refused);
  const PostgresConnectKeywords parameters(uri, user, password);
  return std::make_unique<PostgresSession>(Connected(parameters), age);
}

}  // namespace adodb::detail
