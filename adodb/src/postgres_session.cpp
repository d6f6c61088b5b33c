// The PostgreSQL backend over libpq: statements with '?' numbered to $n,
// values sent as typed parameters, results read as text and turned into
// numbers by their column types.
#include <libpq-fe.h>
#include <poll.h>

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ascii.h"
#include "backends.h"
#include "connection_lifetime.h"
#include "placeholders.h"
#include "statement_dialect.h"
#include "string_view_hash.h"
#include "text_boundary.h"

namespace adodb::detail {
namespace {

// How long a connect may take before it counts as failed: a server on the
// same network answers in milliseconds; a dead one should not hold a page long.
constexpr const char* connect_timeout_seconds = "5";

// Statement texts adapted once and kept per connection (see Adapted): more than
// the site's few dozen texts, and a memo that fills up is started afresh.
constexpr std::size_t adapted_texts = 64;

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
    const NumberedStatement& numbered = Adapted(statement);
    if (numbered.placeholders != values.size()) {
      throw Error("the statement's placeholders and the values given differ in number");
    }
    const Parameters parameters(values);
    PgResult r(PQexecParams(connection_.get(), numbered.text.c_str(), parameters.count(), parameters.types(),
                            parameters.values(), nullptr, nullptr, 0));
    Check(r.get());
    return r;
  }

  // The statement as PostgreSQL runs it: its LIKE takes a backslash as its
  // escape by default, the statements expect none; and $n for each '?'.
  // Kept per connection, so each text is adapted once.
  const NumberedStatement& Adapted(std::string_view statement) {
    if (auto found = adapted_.find(statement); found != adapted_.end()) return found->second;
    if (adapted_.size() >= adapted_texts) adapted_.clear();
    return adapted_.emplace(statement, NumberPlaceholders(LikeWithoutEscape(statement))).first->second;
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
  std::unordered_map<std::string, NumberedStatement, StringViewHash, std::equal_to<>> adapted_;
  LoginAge age_;
};

}  // namespace

std::unique_ptr<Session> OpenPostgresSession(const std::string& uri, const std::string& user,
                                             const std::string& password) {
  const LoginAge age;  // first: a wrong lifetime setting refuses the connect untried
  // dbname comes first: with expand_dbname the URI fills in every parameter,
  // and the ones after it (the login's) take precedence over it.
  const char* keywords[] = {"dbname", "user", "password", "client_encoding", "connect_timeout", nullptr};
  const char* values[] = {uri.c_str(), user.c_str(), password.c_str(), "UTF8", connect_timeout_seconds, nullptr};
  PgConnection connection(PQconnectdbParams(keywords, values, 1));
  if (connection == nullptr) throw Error("the PostgreSQL client is out of memory");
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    // libpq's text names the user; only the kind of fault is passed on.
    const bool refused = std::strstr(PQerrorMessage(connection.get()), "authentication") != nullptr;
    throw Error(refused ? login_refused : "the PostgreSQL server refused the connection or cannot be reached");
  }
  return std::make_unique<PostgresSession>(std::move(connection), age);
}

}  // namespace adodb::detail
