// The database client the extension talks to: a Connection opened with a
// connection setting, and Recordsets opened on it. Exactly the operations the
// extension calls, nothing backend-specific. Text crosses this boundary in
// Windows-1252, the extension's code page; the databases store UTF-8 and the
// client converts in both directions without losing a byte.
//
// The error convention: every failing call of this interface raises
// adodb::Error and nothing else, its message naming the step and never a
// password or a bound value; a call that returns returned what it says.
// Inside the client, a function that parses or checks a text returns a
// Checked<T> (src/checked.h): the value, or the reason it is refused.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace adodb {

// What a failing call raises. The message names the step, never a password.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
class Session;       // one physical connection of a backend
struct CellWriter;   // fills result cells in place while a backend reads them
struct ClientState;  // what a Client keeps between connections
}  // namespace detail

// One value: a bound parameter, or a column of the current row.
class Value {
 public:
  enum class Kind { Null, Integer, Real, Text };

  Value() = default;  // NULL
  static Value Null() { return Value(); }
  static Value Integer(std::int64_t v) {
    Value x;
    x.kind_ = Kind::Integer;
    x.integer_ = v;
    return x;
  }
  static Value Real(double v) {
    Value x;
    x.kind_ = Kind::Real;
    x.real_ = v;
    return x;
  }
  // Text in Windows-1252.
  static Value Text(std::string_view v) {
    Value x;
    x.kind_ = Kind::Text;
    x.text_ = v;
    return x;
  }

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Real; }
  std::int64_t AsInteger() const {
    return kind_ == Kind::Integer ? integer_ : 0;
  }  // meaningful for Kind::Integer
  double AsReal() const {
    if (kind_ == Kind::Integer) return static_cast<double>(integer_);
    return kind_ == Kind::Real ? real_ : 0;
  }
  const std::string& AsText() const { return text_; }  // meaningful for Kind::Text

 private:
  friend struct detail::CellWriter;
  Kind kind_ = Kind::Null;
  union {  // a value is one kind at a time; every result cell carries this, so it stays small
    std::int64_t integer_ = 0;
    double real_;
  };
  std::string text_;
};

class Client;
class QueryBatch;
class Recordset;
class Transaction;

// Whether Open may let an idle connection or a login verified a moment ago
// stand in for checking the user and password against the database.
enum class LoginCheck {
  MayReuse,  // every page: an idle connection whose login still holds
  Always,    // the login itself: a new connection, the password verified anew
};

// A connection to the database named by a connection setting. Closing it
// (or destroying it) hands the physical connection back to a pool keyed by
// the whole setting; a connection that was lost (the server went away, the
// file failed) or still holds a transaction is discarded instead. A statement
// the database merely refused leaves the connection fit for reuse.
//
// On an SQLite catalogue, the reads between an Open and the next write, the
// next transaction or the Close share one read transaction: the queries of a
// page see one state of the catalogue, and pay the file's locks once.
class Connection {
 public:
  Connection();
  ~Connection() noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;

  // Opens with a setting in the OLE DB syntax: Provider=MSDAORA.1;Data Source=NAME;
  // User ID=...; Password=...; The data source is a name looked up in the
  // client's names file (ClientSettings); blanks around it and the letter case
  // of its ASCII letters do not matter. The client's pool, memory of failed
  // logins and watch know the connection by the names-file entry it reached
  // and the login, never by the spelling of the setting; the connection goes
  // back to that client's pool.
  void Open(Client& client, std::string_view connection_setting,
            LoginCheck check = LoginCheck::MayReuse);
  bool IsOpen() const;
  // Whether its statements may wait on a database server (PostgreSQL, ODBC);
  // false for an SQLite catalogue. True while it is not open.
  bool WaitsOnServer() const;
  // Known from the physical connection's open, so asking costs no statement
  // (0 and empty while it is not open): the schema version the catalogue
  // recorded then (0 for one that records none), the login's user as the
  // setting gave it, and the name of the names-file entry it reached, as the
  // file spells it; both texts in Windows-1252.
  std::int64_t CatalogueVersion() const;
  const std::string& UserName() const;
  const std::string& DataSourceName() const;

  void BeginTrans();
  // BeginTrans for an add that reads the largest record number and inserts
  // the next: the transaction holds the database's new-number lock until it
  // ends (PostgreSQL: a transaction-scoped advisory lock; SQLite: the write
  // lock, taken before the read), so adds in other processes wait for it.
  // False when the database behind knows no such lock; the transaction is
  // open either way.
  bool BeginTransForNewNumber();
  // Runs one data-changing statement; '?' placeholders take `values` in order.
  // Returns the records affected: the rows an insert, update or delete met
  // (an update counts every row its condition selects, also one whose values
  // it leaves as they were), 0 for other statements, and -1 when the driver
  // of an ODBC data source cannot tell (or counts only rows whose values
  // changed, which shows as 0 for an update that changed nothing).
  std::int64_t Execute(std::string_view statement, std::span<const Value> values);
  std::int64_t Execute(std::string_view statement, std::initializer_list<Value> values) {
    return Execute(statement, std::span<const Value>(values.begin(), values.size()));
  }
  void CommitTrans();
  void RollbackTrans();

  // Closing twice, or a connection never opened, is harmless.
  void Close() noexcept;

 private:
  friend class QueryBatch;
  friend class Recordset;
  friend class Transaction;
  [[noreturn]] void Fail(const std::string& what);  // raises Error
  // After the session refused a call: notes whether the connection itself is
  // lost and whether a transaction is still open, then records and throws.
  [[noreturn]] void SessionFailed(const char* what);
  // The same notes, without the throw.
  void NoteSessionFailure();
  void EndTransaction(bool commit);
  bool Begin(bool new_number);

  std::unique_ptr<detail::Session> session_;
  detail::ClientState* client_ = nullptr;  // the client it was opened through, while open
  std::string pool_key_;
  bool failed_ = false;
  bool in_transaction_ = false;
};

// One transaction on an open connection, begun when it is made. Commit ends
// it; otherwise it is rolled back when it goes out of scope, so a statement
// that throws leaves nothing behind. A rollback that fails leaves the
// connection marked as in a transaction: closing it then discards it.
class Transaction {
 public:
  enum class Kind {
    Plain,      // BeginTrans
    NewNumber,  // BeginTransForNewNumber
  };
  explicit Transaction(Connection& connection, Kind kind = Kind::Plain);  // raises Error
  ~Transaction() noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();  // CommitTrans; raises Error, and the destructor then rolls back
  // Kind::NewNumber: whether the database's new-number lock is held.
  bool HoldsNewNumberLock() const { return holds_new_number_lock_; }

 private:
  Connection& connection_;
  bool committed_ = false;
  bool holds_new_number_lock_ = false;
};

// The whole result of one query, read at Open (a keyset cursor): the cursor
// can go back to the first row after walking to the end.
class Recordset {
 public:
  Recordset() = default;
  ~Recordset() noexcept = default;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;
  Recordset(Recordset&&) noexcept = default;
  Recordset& operator=(Recordset&&) noexcept = default;

  // Runs the query on the connection; '?' placeholders take `values` in order.
  // Afterwards the cursor stands on the first row, or at the end when there is none.
  void Open(std::string_view statement, std::span<const Value> values, Connection& connection);
  void Open(std::string_view statement, std::initializer_list<Value> values,
            Connection& connection) {
    Open(statement, std::span<const Value>(values.begin(), values.size()), connection);
  }

  // Rows of the result; 0 for an empty or closed one. The cursor does not move.
  std::size_t RecordCount() const { return row_count_; }
  // True when the cursor stands after the last row, or the result is empty.
  bool IsEOF() const { return row_ >= row_count_; }
  void MoveFirst();
  void MoveNext();

  // The value of the column with this alias (letter case ignored) in the
  // current row: NULL, a number for numeric columns, text for character columns.
  // Raises Error for an unknown alias or when there is no current row.
  const Value& Field(std::string_view alias) const;

  // The same lookup without raising: the column of this alias (letter case
  // ignored), or no_column when the result has none.
  static constexpr std::size_t no_column = static_cast<std::size_t>(-1);
  std::size_t ColumnIndex(std::string_view alias) const noexcept;
  // The value of that column in the current row; null when there is no
  // current row or no such column. Never raises.
  const Value* FieldAt(std::size_t column) const noexcept {
    if (IsEOF() || column >= columns_.size()) return nullptr;
    return &cells_[row_ * columns_.size() + column];
  }

  // Closing twice is harmless.
  void Close() noexcept;

 private:
  friend class QueryBatch;
  // Takes a query's result (aliases already in Windows-1252), the cursor on its first row.
  void Take(std::vector<std::string> columns, std::vector<Value> cells, std::size_t rows,
            Connection& connection);

  std::vector<std::string> columns_;  // aliases, ASCII letters lower-cased for the lookup
  std::vector<Value> cells_;          // row after row
  std::size_t row_count_ = 0;
  std::size_t row_ = 0;
  Connection* connection_ = nullptr;
};

// Queries that need none of each other's results, sent to the database
// together and run in the order added: a PostgreSQL server gets them in one
// round trip, the other backends run them one after another. Each recordset
// ends as its own Open would leave it; a query that fails leaves its
// recordset closed and does not keep the others from running, except inside
// a transaction, which the failure ends for those after it. A statement that
// yields no rows (an update that holds a row in the caller's transaction)
// may stand among them; its recordset is empty.
class QueryBatch {
 public:
  explicit QueryBatch(Connection& connection) : connection_(connection) {}
  QueryBatch(const QueryBatch&) = delete;
  QueryBatch& operator=(const QueryBatch&) = delete;

  // The statement and values are copied; the result goes to INTO at Run,
  // which must outlive the batch's Run.
  void Add(std::string_view statement, std::span<const Value> values, Recordset& into);
  // Runs every query added since the last Run and says for each, in the
  // order added, whether it ran. Raises Error only when the connection is
  // not open.
  std::vector<bool> Run();

 private:
  struct Added {
    std::string statement;
    std::vector<Value> values;
    Recordset* into;
  };
  Connection& connection_;
  std::vector<Added> added_;
};

// Idle connections the pool keeps at most, every data source and login
// together: the extension reads it from QORN_POOL_LIMIT at load (Client::LimitPool). Each costs
// one or two descriptors (an SQLite file and its log, or a server's socket),
// and the default leaves most of the common limit of 1,024 descriptors to the
// host's clients however many accounts log in. When the pool is full, the
// connection idle longest is closed to make room for the one handed back.
inline constexpr std::size_t default_pool_limit = 128;

// How long a pooled connection to a database server (PostgreSQL, or one
// behind an ODBC data source) serves before its login is checked anew with a
// new connection, unless the program sets another (the extension reads
// QORN_PG_CONNECTION_LIFETIME_SECONDS): five minutes.
inline constexpr std::chrono::seconds default_connection_lifetime{5 * 60};

// What a Client is made with. The program that makes it reads these settings
// (the extension with its own settings at load) and hands them in; the client
// reads none itself, but for the one fallback of names_file below.
struct ClientSettings {
  // The data-source names file. Empty: none is named, and every lookup is
  // refused. nullopt: the file the environment variable QORN_DATASOURCES
  // names when the lookup is made, for a program that is handed no settings
  // (qornadmin, a test that writes its names file as it goes).
  std::optional<std::string> names_file;
  // Whole seconds, at least 1.
  std::chrono::seconds connection_lifetime = default_connection_lifetime;
};

// How a client's last contact with a data source ended (Client::LastDatabaseContact).
enum class DatabaseContact { None, Answered, Failed };

// The problems of the names file SETTINGS name, one text each:
// "PATH:LINE: what is wrong" (never the line's text, where a typo may have
// put a password), or the path and why it cannot be read. Empty when it is
// sound. The same rules as every lookup: one refused line refuses the file.
std::vector<std::string> NamesFileProblems(const ClientSettings& settings);

// What the client keeps between connections: the pool of idle connections,
// the memory of failed logins, the watch of the data sources and the names
// file, and the logins verified on SQLite catalogues. Every connection is
// opened through one; a program holds one for as long as it opens
// connections (the extension one for its site), and destroys it after the
// last connection opened through it. Thread-safe.
class Client {
 public:
  // NEWEST_CATALOGUE_VERSION: the newest schema version of the catalogue the
  // program knows (the catalogue's schema names it); a catalogue that records
  // a newer one is refused at the connect. SETTINGS hold for its lifetime.
  explicit Client(std::int64_t newest_catalogue_version, ClientSettings settings = {});
  ~Client() noexcept;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The name of the names-file entry the data-source name NAME (Windows-1252,
  // as typed at the login) stands for, as the file spells it: compared as Open
  // compares, blanks around it and ASCII letter case ignored. nullopt when the
  // file has no such entry or is refused as a whole. Reads the file.
  std::optional<std::string> DataSourceEntry(std::string_view name);

  // Idle connections the pool keeps at most (default_pool_limit until set).
  void LimitPool(std::size_t idle_connections);  // at least 1

  // How the client's last contact with a data source ended, for the host's
  // health page: none yet, the data source answered (a connection opened or a
  // statement ran; a refused login is an answer too), or it did not (a
  // connection failed to open, or a statement left its connection unusable).
  DatabaseContact LastDatabaseContact() const noexcept;

  // For the health page, while the last contact failed or none was made: tries
  // the data sources that failed and that HELD names (every one HELD names when
  // none is known to have failed), once each, with the first of HELD that names
  // it: a connection, as a page opens it (an idle one of the pool, or a new one
  // within the backend's connect timeout), and one statement that reads no
  // table. HELD are connection settings the caller holds already (its logins);
  // the probe needs no other. The outcome is the last contact, as a page's
  // would be; when one data source did not answer, that is the last contact.
  // Nothing when the last contact answered. Raises nothing.
  void ProbeFailedDataSources(std::span<const std::string> held) noexcept;

  // Reads the names file now and from then on names its problems on the error
  // stream once per change of the file: at load, so that a bad file shows
  // before the first login, and at the first lookup after each edit (the file
  // is read for every new connection). Lines as NamesFileProblems gives them,
  // then one saying the whole file is refused; one when it is accepted again.
  void WatchNamesFile();

  // The parts, for the client's own code and its tests.
  detail::ClientState& state() noexcept { return *state_; }

 private:
  std::unique_ptr<detail::ClientState> state_;
};

}  // namespace adodb
