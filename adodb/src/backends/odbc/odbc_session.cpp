// The ODBC backend over the unixODBC driver manager: the names file's
// connection string with the login's UID and PWD added, statements with '?'
// (ODBC's own placeholder) and values bound by kind, results read by their SQL
// types, every text through the wide-character calls. Autocommit is on except
// inside a transaction. The server behind the driver is asked its name at
// connect, and a statement is adapted where that server's SQL differs.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ascii.h"
#include "backends.h"
#include "connection_lifetime.h"
#include "odbc_connection_string.h"
#include "odbc_session.h"
#include "odbc_statement.h"
#include "odbc_text.h"
#include "statement_dialect.h"
#include "statement_memo.h"
#include "text_boundary.h"

namespace adodb::detail {
namespace {

// How long a connect may take before it counts as failed, as for libpq.
constexpr SQLULEN login_timeout_seconds = 5;

// Wide characters fetched per SQLGetData call; a longer text takes more calls.
constexpr std::size_t text_chunk_units = 1024;

// An idle connection used this recently is trusted without asking the
// server: a page's connection comes back from the pool within moments. One
// idle longer is asked with a trivial statement before it is handed out,
// since most drivers (PostgreSQL's among them) learn of a lost connection
// only when a call fails.
constexpr auto trusted_idle = std::chrono::milliseconds(200);

// Longest column alias read; the handlers' aliases are a few letters long.
constexpr SQLSMALLINT alias_units = 256;

// One ODBC handle of a kind, freed with it.
template <SQLSMALLINT type>
class Handle {
 public:
  Handle() = default;
  Handle(SQLHANDLE parent, const char* what) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
      handle_ = SQL_NULL_HANDLE;
      throw Error(std::string("the ODBC driver manager cannot allocate ") + what);
    }
  }
  ~Handle() noexcept {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type, handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SQLHANDLE get() const { return handle_; }

 private:
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using Environment = Handle<SQL_HANDLE_ENV>;
using ConnectionHandle = Handle<SQL_HANDLE_DBC>;
using StatementHandle = Handle<SQL_HANDLE_STMT>;

// The first diagnostic record of a handle: its SQLSTATE and, for the caller
// to decide whether it may be shown, the driver's text.
struct Diagnostic {
  std::string state = "?????";
  std::string text;
};

Diagnostic DiagnosticOf(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostic d;
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLWCHAR message[512] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc =
      SQLGetDiagRecW(type, handle, 1, state, &native, message,
                     static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
  if (!SQL_SUCCEEDED(rc)) return d;
  d.state = Utf8FromWide(state, 5);
  const std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(length < 0 ? 0 : length),
                                                  sizeof message / sizeof message[0] - 1);
  d.text = Utf8FromWide(message, units);
  return d;
}

// SQLSTATE class 08 is a connection fault; the driver or its server is gone.
bool IsConnectionFault(const std::string& state) { return state.compare(0, 2, "08") == 0; }

enum class ColumnKind { Integer, Real, Exact, Text };

ColumnKind KindOf(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT: return ColumnKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ColumnKind::Real;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return ColumnKind::Exact;
    default:
      return ColumnKind::Text;  // character data, and dates or anything else as the driver writes
                                // it
  }
}

// An exact number as the driver writes it: a whole number when written as
// one and it fits (scale 0), otherwise a decimal read as a real number. The
// written form decides rather than the reported scale: drivers report a scale
// of their own for a numeric declared without one, and write its whole values
// without a fraction, while a declared scale is written out ("12.00").
void AppendNumber(std::vector<Value>& cells, std::string_view text) {
  std::int64_t i = 0;
  const auto [whole_end, whole_ec] = std::from_chars(text.data(), text.data() + text.size(), i);
  if (whole_ec == std::errc() && whole_end == text.data() + text.size())
    return CellWriter::AppendInteger(cells, i);
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || end != text.data() + text.size())
    throw Error("a number from the driver cannot be read");
  CellWriter::AppendReal(cells, d);
}

// The bound values of one call, kept alive until the statement has run.
class Parameters {
 public:
  explicit Parameters(std::span<const Value> values) : slots_(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      Slot& slot = slots_[i];
      const Value& v = values[i];
      if (v.kind() == Value::Kind::Text) {
        // Drivers take a NUL as the end of the text; it would be cut silently.
        if (v.AsText().find('\0') != std::string::npos)
          throw Error("an ODBC text value cannot hold a NUL byte");
        slot.text = WideFromUtf8(v.AsText());
        slot.indicator = static_cast<SQLLEN>(slot.text.size() * sizeof(SQLWCHAR));
      } else if (v.kind() == Value::Kind::Null) {
        slot.indicator = SQL_NULL_DATA;
      }
    }
  }

  void Bind(SQLHSTMT statement, std::span<const Value> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      Slot& slot = slots_[i];
      const auto number = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN rc = SQL_ERROR;
      switch (values[i].kind()) {
        case Value::Kind::Null:
          rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0,
                                nullptr, 0, &slot.indicator);
          break;
        case Value::Kind::Integer:
          slot.integer = values[i].AsInteger();
          rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                &slot.integer, 0, &slot.indicator);
          break;
        case Value::Kind::Real:
          slot.real = values[i].AsReal();
          rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                &slot.real, 0, &slot.indicator);
          break;
        case Value::Kind::Text:
          rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                slot.text.empty() ? 1 : slot.text.size(), 0, slot.text.data(),
                                slot.indicator, &slot.indicator);
          break;
      }
      if (!SQL_SUCCEEDED(rc)) throw Error("the ODBC driver refused a bound value's kind");
    }
  }

 private:
  struct Slot {
    WideText text;
    std::int64_t integer = 0;
    double real = 0;
    SQLLEN indicator = 0;
  };
  std::vector<Slot> slots_;
};

class OdbcSession final : public Session {
 public:
  OdbcSession(std::unique_ptr<Environment> environment,
              std::unique_ptr<ConnectionHandle> connection, LoginAge age)
      : environment_(std::move(environment)), connection_(std::move(connection)), age_(age) {
    dbms_name_ = InfoText(SQL_DBMS_NAME);
    dialect_ = DialectOf(dbms_name_);
    for (const char* setting : ConnectStatements(dialect_)) Execute(setting, {});
    last_used_ = std::chrono::steady_clock::now();
  }

  ~OdbcSession() noexcept override {
    if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, connection_->get(), SQL_ROLLBACK);
    SQLDisconnect(connection_->get());
  }

  void Begin() override {
    SetAutocommit(false);
    in_transaction_ = true;
    failed_in_transaction_ = false;
  }

  // A PostgreSQL server behind the driver takes its advisory lock. SQLite's
  // driver would begin the transaction deferred, at its first statement, so
  // a second process could read the same largest number; with autocommit
  // left on, the session begins an immediate transaction itself, which takes
  // the write lock before the read. Other servers know no lock the session
  // could take.
  bool BeginNewNumber() override {
    switch (dialect_) {
      case OdbcDialect::Postgres:
        Begin();
        try {
          Execute(postgres_new_number_lock, {});
        } catch (const Error&) {
          Rollback();
          throw;
        }
        return true;
      case OdbcDialect::Sqlite:
        Execute("BEGIN IMMEDIATE", {});
        in_transaction_ = true;
        failed_in_transaction_ = false;
        own_transaction_ = true;
        return true;
      case OdbcDialect::Other: break;
    }
    Begin();
    return false;
  }

  void Commit() override {
    // A transaction with a failed statement is not committed: whether the
    // driver kept the statements before it differs between servers, so the
    // whole transaction goes, as on the other backends.
    if (own_transaction_) {
      const bool failed = failed_in_transaction_;
      EndOwn(failed ? "ROLLBACK" : "COMMIT");
      if (failed) throw Error("the transaction held a failed statement and was rolled back");
      return;
    }
    if (failed_in_transaction_) {
      End(SQL_ROLLBACK);
      throw Error("the transaction held a failed statement and was rolled back");
    }
    End(SQL_COMMIT);
  }

  void Rollback() override {
    if (own_transaction_) {
      EndOwn("ROLLBACK");
    } else {
      End(SQL_ROLLBACK);
    }
  }

  // SQLRowCount: what the driver counts for an INSERT, UPDATE or DELETE;
  // PostgreSQL's and SQLite's drivers count the rows an update selects,
  // others (MySQL's, unless told to return matched rows) only those it changed.
  std::int64_t Execute(std::string_view statement, std::span<const Value> values) override {
    Ran ran;
    Run(ran, statement, values);
    if (!ran.met_rows) return 0;
    SQLLEN rows = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(ran.get(), &rows))) return -1;
    return static_cast<std::int64_t>(rows);
  }

  void Query(std::string_view statement, std::span<const Value> values,
             QueryResult& result) override {
    Ran ran;
    Run(ran, statement, values);
    const SQLHSTMT s = ran.get();
    SQLSMALLINT width = 0;
    Check(SQLNumResultCols(s, &width), SQL_HANDLE_STMT, s);
    std::vector<ColumnKind> columns(static_cast<std::size_t>(width));
    result.columns.clear();
    result.rows = 0;
    if (width == 0) return;  // a statement that yields no rows (an update in a batch)
    for (SQLSMALLINT c = 0; c < width; ++c) {
      SQLWCHAR name[alias_units] = {};
      SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = 0;  // scale: see AppendNumber
      SQLULEN size = 0;
      Check(SQLDescribeColW(s, static_cast<SQLUSMALLINT>(c + 1), name, alias_units, &name_length,
                            &type, &size, &scale, &nullable),
            SQL_HANDLE_STMT, s);
      const std::size_t units =
          std::min<std::size_t>(static_cast<std::size_t>(name_length), alias_units - 1);
      result.columns.push_back(LowerAscii(Utf8FromWide(name, units)));
      columns[static_cast<std::size_t>(c)] = KindOf(type);
    }
    result.rows = 0;
    for (;;) {
      const SQLRETURN rc = SQLFetch(s);
      if (rc == SQL_NO_DATA) break;
      Check(rc, SQL_HANDLE_STMT, s);
      for (SQLSMALLINT c = 0; c < width; ++c) {
        ReadCell(s, static_cast<SQLUSMALLINT>(c + 1), columns[static_cast<std::size_t>(c)],
                 result.cells);
      }
      ++result.rows;
    }
  }

  bool InTransaction() const override { return in_transaction_; }

  // Whether a call met a connection fault, then the driver's own word
  // (SQL_ATTR_CONNECTION_DEAD), then, for a connection idle a while, the
  // server's answer to a trivial statement.
  bool IsUsable() override {
    if (lost_) return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(
            SQLGetConnectAttr(connection_->get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
        dead == SQL_CD_TRUE) {
      lost_ = true;
      return false;
    }
    if (in_transaction_ || std::chrono::steady_clock::now() - last_used_ < trusted_idle)
      return true;
    try {
      Ran ran;
      Run(ran, PingStatement(dbms_name_), {});
    } catch (const std::exception&) {
      lost_ = true;
    }
    return !lost_;
  }

  // The server checked the login at connect, and only a new connection asks it again.
  bool IsLoginCurrent() override { return age_.WithinLifetime(); }

 private:
  std::string InfoText(SQLUSMALLINT what) {
    SQLWCHAR buffer[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection_->get(), what, buffer, sizeof buffer, &length)))
      return {};
    const std::size_t units =
        std::min<std::size_t>(static_cast<std::size_t>(length < 0 ? 0 : length) / sizeof(SQLWCHAR),
                              sizeof buffer / sizeof buffer[0] - 1);
    return Utf8FromWide(buffer, units);
  }

  void SetAutocommit(bool on) {
    const SQLRETURN rc = SQLSetConnectAttrW(
        connection_->get(), SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(
            static_cast<std::uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
        0);
    Check(rc, SQL_HANDLE_DBC, connection_->get());
  }

  void End(SQLSMALLINT completion) {
    in_transaction_ = false;
    failed_in_transaction_ = false;
    const SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, connection_->get(), completion);
    if (!SQL_SUCCEEDED(ended)) {
      // The driver keeps the transaction open after a refused commit; roll it
      // back so the connection is not handed on with it.
      const Diagnostic d = DiagnosticOf(SQL_HANDLE_DBC, connection_->get());
      SQLEndTran(SQL_HANDLE_DBC, connection_->get(), SQL_ROLLBACK);
      Refused(d);
    }
    SetAutocommit(true);
  }

  // Ends a transaction the session began with a statement of its own; a
  // refused COMMIT leaves it open, so it is rolled back before the refusal
  // is raised.
  void EndOwn(const char* completion) {
    own_transaction_ = false;
    in_transaction_ = false;
    failed_in_transaction_ = false;
    try {
      Execute(completion, {});
    } catch (const Error&) {
      if (std::strcmp(completion, "ROLLBACK") != 0) {
        try {
          Execute("ROLLBACK", {});
        } catch (const Error&) {
          lost_ = true;  // the transaction may still be open: the connection is not kept
        }
      }
      throw;
    }
  }

  // The statement as the server runs it, in UTF-16, with what the scanner
  // found in it; each text adapted once per connection.
  struct Adaptation {
    WideText text;
    StatementShape shape;
  };
  // A statement that has run, on a handle of its own for this call. Texts are
  // not prepared once per connection here: PostgreSQL's ODBC driver (13.02)
  // keeps memory of every statement handle it prepared after the handle is
  // freed, which the leak checker shows for each prepared text.
  struct Ran {
    SQLHSTMT get() const { return own_->get(); }
    bool met_rows = true;  // false for a searched UPDATE or DELETE that met no row (SQL_NO_DATA)
    std::optional<StatementHandle> own_;
  };

  void Run(Ran& ran, std::string_view statement, std::span<const Value> values) {
    last_used_ = std::chrono::steady_clock::now();
    const Adaptation& adapted = AdaptedOnce(statement);
    if (adapted.shape.several) throw Error("a statement text holds more than one statement");
    if (adapted.shape.placeholders != values.size()) {
      throw Error("the statement's placeholders and the values given differ in number");
    }
    Parameters parameters(values);
    ran.own_.emplace(connection_->get(), "a statement");
    parameters.Bind(ran.own_->get(), values);
    const SQLRETURN rc =
        SQLExecDirectW(ran.own_->get(), const_cast<SQLWCHAR*>(adapted.text.c_str()),
                       static_cast<SQLINTEGER>(adapted.text.size()));
    if (rc == SQL_NO_DATA) {
      ran.met_rows = false;
      return;
    }
    Check(rc, SQL_HANDLE_STMT, ran.own_->get());
  }

  // As the server behind the driver, asked at connect, runs it.
  std::string Adapted(std::string_view statement) const override {
    return AdaptedStatement(statement, dialect_);
  }

  Adaptation& AdaptedOnce(std::string_view statement) {
    return adapted_.Find(statement, [this](std::string_view text) {
      return Adaptation{WideFromUtf8(Adapted(text)), ShapeOf(text)};
    });
  }

  void ReadCell(SQLHSTMT s, SQLUSMALLINT column, ColumnKind kind, std::vector<Value>& cells) {
    SQLLEN indicator = 0;
    switch (kind) {
      case ColumnKind::Integer: {
        std::int64_t v = 0;
        Check(SQLGetData(s, column, SQL_C_SBIGINT, &v, sizeof v, &indicator), SQL_HANDLE_STMT, s);
        if (indicator == SQL_NULL_DATA) return CellWriter::AppendNull(cells);
        return CellWriter::AppendInteger(cells, v);
      }
      case ColumnKind::Real: {
        double v = 0;
        Check(SQLGetData(s, column, SQL_C_DOUBLE, &v, sizeof v, &indicator), SQL_HANDLE_STMT, s);
        if (indicator == SQL_NULL_DATA) return CellWriter::AppendNull(cells);
        return CellWriter::AppendReal(cells, v);
      }
      case ColumnKind::Exact: {
        char digits[64] = {};
        Check(SQLGetData(s, column, SQL_C_CHAR, digits, sizeof digits, &indicator), SQL_HANDLE_STMT,
              s);
        if (indicator == SQL_NULL_DATA) return CellWriter::AppendNull(cells);
        return AppendNumber(cells, std::string_view(digits, std::strlen(digits)));
      }
      case ColumnKind::Text: break;
    }
    text_.clear();
    SQLWCHAR chunk[text_chunk_units + 1];
    for (;;) {
      const SQLRETURN rc = SQLGetData(s, column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
      if (rc == SQL_NO_DATA) break;
      Check(rc, SQL_HANDLE_STMT, s);
      if (indicator == SQL_NULL_DATA) return CellWriter::AppendNull(cells);
      // Without truncation the indicator is the length; with it, the chunk is full.
      const bool truncated =
          rc == SQL_SUCCESS_WITH_INFO &&
          (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk) - 1);
      const std::size_t units =
          truncated ? text_chunk_units : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
      text_.append(chunk, units);
      if (!truncated) break;
    }
    CellWriter::AppendText(cells, Utf8FromWide(text_), keep_utf8_);
  }

  void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    if (SQL_SUCCEEDED(rc)) return;
    Refused(DiagnosticOf(type, handle));
  }

  // The SQLSTATE names the fault; the driver's text is added only for faults
  // in the statement text (class 42), since other messages may quote a value.
  [[noreturn]] void Refused(const Diagnostic& d) {
    if (in_transaction_) failed_in_transaction_ = true;
    if (IsConnectionFault(d.state)) {
      lost_ = true;
      throw Error("the connection to the ODBC data source was lost: SQLSTATE " + d.state);
    }
    std::string message = "the ODBC data source refused the statement: SQLSTATE " + d.state;
    if (d.state.compare(0, 2, "42") == 0 && !d.text.empty()) message += ": " + d.text;
    throw Error(message);
  }

  std::unique_ptr<Environment> environment_;
  std::unique_ptr<ConnectionHandle> connection_;
  std::string dbms_name_;
  OdbcDialect dialect_ = OdbcDialect::Other;
  std::chrono::steady_clock::time_point last_used_;
  LoginAge age_;
  bool in_transaction_ = false;
  bool failed_in_transaction_ = false;
  // The transaction was begun by a statement (BEGIN IMMEDIATE), autocommit
  // left on, and ends by one.
  bool own_transaction_ = false;
  bool lost_ = false;
  WideText text_;                      // the text cell being read, kept to reuse its memory
  StatementMemo<Adaptation> adapted_;  // statement_memo.h
};

// The kind of a failed connect by its SQLSTATE, never the driver's text (it
// names the user, and it is in the server's language). Class 28 (invalid
// authorization) is a refused login. The driver manager's own IM states and
// a timeout cannot come from a login, so the data source does not work.
// Everything else says nothing either way: the standard's 08001 ("unable to
// establish connection") is what PostgreSQL's driver reports for a wrong
// password as for a server that is down.
[[noreturn]] void ConnectRefused(const Diagnostic& d) {
  if (d.state.compare(0, 2, "28") == 0) throw Error(login_refused);
  if (d.state == "IM002")
    throw Error("the ODBC driver manager knows no such data source or driver");
  if (d.state.compare(0, 2, "IM") == 0)
    throw Error("the ODBC driver cannot be used: SQLSTATE " + d.state);
  if (d.state.compare(0, 3, "HYT") == 0)
    throw Error("the ODBC data source cannot be reached: SQLSTATE " + d.state);
  throw Error(login_refused_or_unreachable);
}

}  // namespace

std::unique_ptr<Session> OpenOdbcSession(ClientState& client, const std::string& connection_string,
                                         const std::string& user, const std::string& password) {
  const LoginAge age(client.connection_lifetime);  // counted from before the connect
  // Cut short at a NUL by the driver manager, or empty, the login would not
  // reach the driver whole, and the driver would take the DSN's or its
  // client library's own (for PostgreSQL's, a password file or PGPASSWORD).
  if (!IsUsableLogin(user, password)) throw Error(login_refused);
  auto environment =
      std::make_unique<Environment>(static_cast<SQLHANDLE>(SQL_NULL_HANDLE), "an environment");
  if (!SQL_SUCCEEDED(SQLSetEnvAttr(
          environment->get(), SQL_ATTR_ODBC_VERSION,
          reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(SQL_OV_ODBC3)), 0))) {
    throw Error("the ODBC driver manager refuses version 3");
  }
  auto connection = std::make_unique<ConnectionHandle>(environment->get(), "a connection");
  SQLSetConnectAttrW(
      connection->get(), SQL_ATTR_LOGIN_TIMEOUT,
      reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(login_timeout_seconds)), 0);
  const WideText full =
      WideFromUtf8(OdbcConnectionStringWithLogin(connection_string, user, password));
  SQLRETURN rc;
  {
    // A driver may call setlocale while it connects (PostgreSQL's does: two
    // threads connecting at once read a locale name the other had freed), and
    // setlocale is not safe from two threads: connects take turns. They are
    // rare, the pool keeps the connections, and the login timeout bounds a turn.
    static std::mutex connecting;
    std::lock_guard turn(connecting);
    rc = SQLDriverConnectW(connection->get(), nullptr, const_cast<SQLWCHAR*>(full.c_str()),
                           static_cast<SQLSMALLINT>(full.size()), nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT);
  }
  if (!SQL_SUCCEEDED(rc)) ConnectRefused(DiagnosticOf(SQL_HANDLE_DBC, connection->get()));
  return std::make_unique<OdbcSession>(std::move(environment), std::move(connection), age);
}

}  // namespace adodb::detail
