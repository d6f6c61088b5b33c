// The SQLite backend: one catalogue file that also holds the accounts
// (table konten: nutzer, passwort_hash as libsodium's crypto_pwhash_str text,
// and nur_lesen where the catalogue has it). A connection stays in use only
// while its account is unchanged, which it reads again only once the file may
// have changed; a read-only account's connection cannot write.
// Prepared statements are kept per connection, so a page's repeated queries
// are compiled once, and a page's reads share one read transaction.
#include <sodium.h>
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "ascii.h"
#include "backends.h"
#include "client_state.h"
#include "sqlite_session.h"
#include "statement_dialect.h"
#include "statement_memo.h"
#include "text_boundary.h"

namespace adodb::detail {
namespace {

// How long a writer waits for another writer's lock before its statement
// fails: saves are short, so a few seconds covers any queue of them.
constexpr int busy_timeout_ms = 5000;

struct Sqlite3Close {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, Sqlite3Close>;

struct Sqlite3Finalize {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Sqlite3Finalize>;

// Leaves a statement ready for its next use, on every path out of a call.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* s) : statement_(s) {}
  ~ResetOnExit() noexcept {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* statement_;
};

bool InitSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// SQLite keeps memory statistics behind one process-wide mutex that every
// allocation takes: with many requests reading at once (a sorted or distinct
// result allocates for each row) the workers queue on it. The client reads
// no statistics, so they are switched off before SQLite starts; when the
// process started SQLite already, the call is refused and nothing changes.
void ConfigureSqliteOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

// A hash to verify against when the user is unknown, so that an unknown user
// costs the same time as a wrong password and cannot be told apart by it.
const std::string& HashForUnknownUsers() {
  static const std::string hash = [] {
    char out[crypto_pwhash_STRBYTES];
    unsigned char secret[16];
    randombytes_buf(secret, sizeof secret);
    if (crypto_pwhash_str(out, reinterpret_cast<const char*>(secret), sizeof secret,
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
      return std::string();
    }
    return std::string(out);
  }();
  return hash;
}

bool PasswordMatches(ClientState& client, const std::string& hash, const std::string& password) {
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  client.pool.CountPasswordHash();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// The account row a login is verified against. A catalogue made before
// accounts could be read-only has no column nur_lesen: its logins all write.
struct Account {
  std::string hash;
  bool read_only = false;
};

// The one indexed read of an account, prepared once per connection: at the
// login, and again whenever the idle connection is handed out.
Statement PrepareAccountRead(sqlite3* db) {
  for (const char* sql : {"SELECT passwort_hash, nur_lesen FROM konten WHERE nutzer = ?1",
                          "SELECT passwort_hash, 0 FROM konten WHERE nutzer = ?1"}) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    Statement read(raw);
    if (rc == SQLITE_OK) return read;
  }
  throw Error(std::string("the catalogue's accounts cannot be read: ") + sqlite3_errmsg(db));
}

// The account of `user`, or nullopt when there is none; throws when the
// table cannot be read.
std::optional<Account> ReadAccount(sqlite3* db, sqlite3_stmt* read, const std::string& user) {
  ResetOnExit reset(read);
  sqlite3_bind_text64(read, 1, user.data(), user.size(), SQLITE_STATIC, SQLITE_UTF8);
  const int rc = sqlite3_step(read);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) {
    throw Error(std::string("the catalogue's accounts cannot be read: ") + sqlite3_errmsg(db));
  }
  Account account;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
  if (text != nullptr) account.hash = text;
  account.read_only = sqlite3_column_int64(read, 1) != 0;
  return account;
}

Account CheckLogin(ClientState& client, sqlite3* db, sqlite3_stmt* read, const std::string& path,
                   const std::string& user, const std::string& password, bool verify_afresh) {
  const std::optional<Account> account = ReadAccount(db, read, user);
  if (!account) {
    PasswordMatches(client, HashForUnknownUsers(), password);  // the same time as a wrong password
    throw Error(login_refused);
  }
  VerifiedLogins& verified = client.verified_logins;
  const std::string digest = verified.Digest(path, user, password);
  if (!verify_afresh && verified.Knows(digest, account->hash)) return *account;
  if (!PasswordMatches(client, account->hash, password)) throw Error(login_refused);
  verified.Remember(digest, account->hash);
  return *account;
}

// What a read-only login may not do. query_only already stops every write to
// the file; this also refuses the statements before they run, transactions
// included, so a read-only login never holds the write lock, and keeps
// query_only itself from being switched off. The one pragma it may run is the
// reading of the catalogue's schema version, which every new connection asks;
// the one transaction, the read transaction the session itself opens and
// closes around a page's reads (`own_statement` is true while it does). It
// may also read the file's change counter (data_version), which tells nothing
// but whether another connection has written.
int RefuseChanges(void* own_statement, int action, const char* first, const char* second,
                  const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_TRANSACTION:
      return *static_cast<const bool*>(own_statement) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
      return first != nullptr && second == nullptr &&
                     (std::string_view(first) == "user_version" ||
                      std::string_view(first) == "data_version")
                 ? SQLITE_OK
                 : SQLITE_DENY;
    default: return SQLITE_DENY;
  }
}

// Result codes that mean the connection itself is no longer to be trusted.
bool IsConnectionLost(int code) {
  switch (code & 0xFF) {
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL: return true;
    default: return false;
  }
}

Statement PrepareOwn(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK)
    throw Error(std::string("SQLite refused to set up the connection: ") + sqlite3_errmsg(db));
  return statement;
}

// A page's reads share one read transaction. The first read after the
// connection is handed out (as a rule the take-out check of the account)
// begins it, and it lasts until the connection is handed back or is about to
// write. So every read of a page sees the same state of the catalogue, and the
// shared locks of the file are taken once per page, not once per query: with
// many workers reading one catalogue, every lock call of every connection
// queues on one mutex SQLite keeps for the file's shared memory.
class SqliteSession final : public Session {
 public:
  SqliteSession(Database db, Statement account_read, std::string user, Account account)
      : db_(std::move(db)),
        account_read_(std::move(account_read)),
        begin_reading_(PrepareOwn(db_.get(), "BEGIN DEFERRED")),
        end_reading_(PrepareOwn(db_.get(), "COMMIT")),
        read_data_version_(PrepareOwn(db_.get(), "PRAGMA data_version")),
        user_(std::move(user)),
        account_(std::move(account)) {
    if (account_.read_only) sqlite3_set_authorizer(db_.get(), RefuseChanges, &own_statement_);
  }

  // Every transaction takes the file's write lock at once, before its first
  // read: so the largest number an add reads stays the largest until it commits.
  void Begin() override { Execute("BEGIN IMMEDIATE", {}); }
  bool BeginNewNumber() override {
    Begin();
    return true;
  }
  void Commit() override { Execute("COMMIT", {}); }
  void Rollback() override { Execute("ROLLBACK", {}); }

  std::int64_t Execute(std::string_view statement, std::span<const Value> values) override {
    EndReading();
    Cached& cached = Prepared(statement);
    sqlite3_stmt* s = cached.statement.get();
    ResetOnExit reset(s);
    Bind(s, values);
    // sqlite3_changes64 keeps the count of the last insert, update or delete,
    // so it stands for this statement only when the connection's total moved;
    // an update counts each row its condition selects, changed or not.
    const sqlite3_int64 total_before = sqlite3_total_changes64(db_.get());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Refused(rc);
    return sqlite3_total_changes64(db_.get()) == total_before ? 0 : sqlite3_changes64(db_.get());
  }

  void Query(std::string_view statement, std::span<const Value> values,
             QueryResult& result) override {
    BeginReading();
    Cached& cached = Prepared(statement);
    sqlite3_stmt* s = cached.statement.get();
    ResetOnExit reset(s);
    Bind(s, values);
    const int width = sqlite3_column_count(s);
    result.columns = cached.columns;
    // The row count of the statement's last run is the best guess of this
    // one's: a page's lists read the same rows each time.
    result.cells.reserve(static_cast<std::size_t>(width) * cached.last_rows);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (int i = 0; i < width; ++i) {
        // One call per cell fetches the column's value; each sqlite3_column_*
        // call would look the column up anew. The connection is opened
        // without a mutex (SQLITE_OPEN_NOMUTEX), so the value object is read
        // as a protected one: there is no lock it could be read without.
        sqlite3_value* cell = sqlite3_column_value(s, i);
        switch (sqlite3_value_type(cell)) {
          case SQLITE_INTEGER:
            CellWriter::AppendInteger(result.cells, sqlite3_value_int64(cell));
            break;
          case SQLITE_FLOAT:
            CellWriter::AppendReal(result.cells, sqlite3_value_double(cell));
            break;
          case SQLITE_NULL: CellWriter::AppendNull(result.cells); break;
          default: {  // text, and a blob read as its bytes
            const auto* text = static_cast<const char*>(sqlite3_value_blob(cell));
            const auto length = static_cast<std::size_t>(sqlite3_value_bytes(cell));
            CellWriter::AppendText(
                result.cells, std::string_view(text == nullptr ? "" : text, length), keep_utf8_);
          }
        }
      }
      ++result.rows;
    }
    if (rc != SQLITE_DONE) Refused(rc);
    cached.last_rows = result.rows;
  }

  // A transaction of the caller's; the page's read transaction is none.
  bool InTransaction() const override {
    return sqlite3_get_autocommit(db_.get()) == 0 && !reading_;
  }
  bool IsUsable() override { return !lost_; }

  // The account as it was when the login was verified: same stored hash, so
  // the same password; same read-only flag, so the connection's rights still fit.
  // Decided in the read transaction the page's queries go on with. The row is
  // read only when the file may have changed since the last look: SQLite's
  // data_version moves with every commit of another connection, of this
  // process or another (qornadmin's account commands among them), and the
  // connection's own changes are counted apart, as data_version leaves them
  // out. So a changed account still ends the login at its next page, and a
  // page on an unchanged catalogue costs no read of the account.
  bool IsLoginCurrent() override {
    try {
      BeginReading();
      const std::int64_t version = DataVersion();
      const sqlite3_int64 own_changes = sqlite3_total_changes64(db_.get());
      if (account_seen_ && version == seen_version_ && own_changes == seen_own_changes_)
        return true;
      account_seen_ = false;
      const std::optional<Account> now = ReadAccount(db_.get(), account_read_.get(), user_);
      if (!now || now->hash != account_.hash || now->read_only != account_.read_only) return false;
      account_seen_ = true;
      seen_version_ = version;
      seen_own_changes_ = own_changes;
      return true;
    } catch (const Error&) {
      return false;
    }
  }

  bool WaitsOnServer() const override { return false; }

  void EndOfUse() noexcept override {
    try {
      EndReading();
    } catch (const Error&) {
      lost_ = true;  // the read transaction may still be open: the connection is not kept
    }
  }

 private:
  // A prepared statement as the connection keeps it (statement_memo.h).
  struct Cached {
    Statement statement;
    std::vector<std::string> columns;  // lower-cased aliases
    std::size_t last_rows = 0;         // rows of the last complete run
  };

  void BeginReading() {
    if (sqlite3_get_autocommit(db_.get()) == 0)
      return;          // reading already, or in the caller's transaction
    reading_ = false;  // SQLite ends a transaction itself after some failures
    RunOwn(begin_reading_.get());
    reading_ = true;
  }

  void EndReading() {
    if (!reading_) return;
    reading_ = false;
    if (sqlite3_get_autocommit(db_.get()) == 0) RunOwn(end_reading_.get());
  }

  // The file's change counter as this read transaction sees it; the first
  // read of the transaction, so it also takes the transaction's snapshot.
  std::int64_t DataVersion() {
    sqlite3_stmt* s = read_data_version_.get();
    ResetOnExit reset(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) Refused(rc);
    return sqlite3_column_int64(s, 0);
  }

  void RunOwn(sqlite3_stmt* s) {
    ResetOnExit reset(s);
    own_statement_ = true;
    const int rc = sqlite3_step(s);
    own_statement_ = false;
    if (rc != SQLITE_DONE) Refused(rc);
  }

  [[noreturn]] void Refused(int rc) {
    if (IsConnectionLost(rc)) lost_ = true;
    throw Error(std::string("SQLite refused the statement: ") + sqlite3_errmsg(db_.get()));
  }

  // SQLite sorts NULL first; the statements expect it last in ascending order.
  std::string Adapted(std::string_view statement) const override {
    return OrderWithNullsLast(statement);
  }

  Cached& Prepared(std::string_view text) {
    return prepared_.Find(
        text, [this](std::string_view statement_text) { return Prepare(statement_text); });
  }

  Cached Prepare(std::string_view text) {
    const std::string adapted = Adapted(text);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), adapted.data(), static_cast<int>(adapted.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    Statement statement(raw);
    if (rc != SQLITE_OK) Refused(rc);
    if (statement == nullptr) throw Error("the statement text is empty");
    for (const char* p = tail; p != nullptr && p < adapted.data() + adapted.size(); ++p) {
      if (*p != ' ' && *p != ';' && *p != '\n' && *p != '\r' && *p != '\t') {
        throw Error("a statement text holds more than one statement");
      }
    }
    Cached entry{std::move(statement), {}, 0};
    const int width = sqlite3_column_count(entry.statement.get());
    for (int i = 0; i < width; ++i) {
      const char* name = sqlite3_column_name(entry.statement.get(), i);
      entry.columns.push_back(LowerAscii(name == nullptr ? "" : name));
    }
    return entry;
  }

  void Bind(sqlite3_stmt* s, std::span<const Value> values) {
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(s)) != values.size()) {
      throw Error("the statement's placeholders and the values given differ in number");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      const Value& v = values[i];
      int rc = SQLITE_OK;
      switch (v.kind()) {
        case Value::Kind::Null: rc = sqlite3_bind_null(s, at); break;
        case Value::Kind::Integer: rc = sqlite3_bind_int64(s, at, v.AsInteger()); break;
        case Value::Kind::Real: rc = sqlite3_bind_double(s, at, v.AsReal()); break;
        case Value::Kind::Text:
          // The values outlive the statement's run: it is reset before this call returns.
          rc = sqlite3_bind_text64(s, at, v.AsText().data(), v.AsText().size(), SQLITE_STATIC,
                                   SQLITE_UTF8);
          break;
      }
      if (rc != SQLITE_OK) Refused(rc);
    }
  }

  // Declared before the statements: they are finalized before the file closes.
  Database db_;
  Statement account_read_;
  Statement begin_reading_;
  Statement end_reading_;
  Statement read_data_version_;
  std::string user_;
  Account account_;
  StatementMemo<Cached> prepared_;
  bool lost_ = false;
  bool reading_ = false;        // the page's read transaction is open
  bool own_statement_ = false;  // the session runs its own BEGIN or COMMIT (see RefuseChanges)
  // When the account row last matched: the file's data_version and the
  // connection's own change count then. Unset until the first look.
  bool account_seen_ = false;
  std::int64_t seen_version_ = 0;
  sqlite3_int64 seen_own_changes_ = 0;
};

void Run(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw Error(std::string("SQLite refused to set up the connection: ") + sqlite3_errmsg(db));
  }
}

// A catalogue made elsewhere may still be in rollback mode. Turning it to WAL
// needs the file to itself for a moment, and SQLite answers "locked" at once
// instead of waiting while other connections read it, as several first
// requests at once do; so this waits as the busy timeout would.
void SwitchToWal(sqlite3* db) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
  for (;;) {
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    if (!busy || std::chrono::steady_clock::now() >= deadline)
      throw Error(std::string("SQLite refused to set up the connection: ") + sqlite3_errmsg(db));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::unique_ptr<Session> OpenSqliteSession(ClientState& client, const std::string& path,
                                           const std::string& user, const std::string& password,
                                           bool verify_afresh) {
  if (!InitSodium()) throw Error("the password library cannot start");
  ConfigureSqliteOnce();
  sqlite3* raw = nullptr;
  // Read-write, never create: a missing catalogue is an error, not a new empty file.
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) {
    throw Error(std::string("the SQLite catalogue cannot be opened: ") + sqlite3_errstr(rc));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, busy_timeout_ms);
  Statement account_read = PrepareAccountRead(raw);
  Account account =
      CheckLogin(client, raw, account_read.get(), path, user, password, verify_afresh);
  // Settings change the file only after the login is known to be good.
  SwitchToWal(raw);
  for (const char* setting : SqliteConnectionSettings()) Run(raw, setting);
  if (account.read_only) Run(raw, "PRAGMA query_only=ON");  // the session adds the authorizer
  return std::make_unique<SqliteSession>(std::move(db), std::move(account_read), user,
                                         std::move(account));
}

}  // namespace adodb::detail
