// A catalogue file as its administrator opens it: statements run as given,
// text in UTF-8, SQLite's own message in every failure, and the online
// backup of its pages.
#include "sqlite_file_session.h"

#include <memory>
#include <string>
#include <thread>

#include <sqlite3.h>

#include "ascii.h"

namespace adodb::detail {
namespace {

// How long a writer waits for another connection's lock before failing: the
// site's pages and the admin tools write to the same file at once.
constexpr int busy_timeout_ms = 5000;
// How long a page copy sleeps between its tries while a lock is held.
constexpr auto busy_pause = std::chrono::milliseconds(50);

// sqlite3_close_v2 accepts a null handle, and while a statement or backup is still unfinished it
// puts off the real closing until that is gone.
struct Close {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct Finalize {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
struct BackupFinish {
  void operator()(sqlite3_backup* backup) const noexcept { sqlite3_backup_finish(backup); }
};

// Call it straight after the failing SQLite call, since a later call on the connection can replace
// the message. The handle is null when SQLite could not even allocate the connection.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw Error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class SqliteFileStatement final : public FileStatement {
 public:
  SqliteFileStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

  // Rows the statement yields are stepped over and dropped, so it runs to its end.
  std::int64_t Run(std::span<const Value> values) override {
    Bind(values);
    // Say an update of 3 rows moves the total from 10 to 13: a SELECT run next leaves it at 13 and
    // returns 0, though sqlite3_changes64 still says 3.
    const sqlite3_int64 total_before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(statement_.get())) == SQLITE_ROW) {
    }
    // Comes before the check so that a failed run also leaves the statement ready for reuse; rc
    // still holds the step's result.
    Reset();
    if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(db_));
    // sqlite3_changes64 keeps the count of the last insert, update or
    // delete, so a statement that changed nothing says 0 by the total.
    return sqlite3_total_changes64(db_) == total_before ? 0 : sqlite3_changes64(db_);
  }

  // Column names are replaced, but cells and the row count are added to what `rows` already holds.
  // Cells lie row after row: starting empty with 3 columns, row 2, column 1 (both from 0) is cell
  // 7. A failure midway leaves the rows read so far.
  void Read(std::span<const Value> values, admin::Rows& rows) override {
    Bind(values);
    sqlite3_stmt* s = statement_.get();
    const int width = sqlite3_column_count(s);
    rows.columns.clear();
    for (int c = 0; c < width; ++c) {
      const char* name = sqlite3_column_name(s, c);
      rows.columns.push_back(LowerAscii(std::string_view(name == nullptr ? "" : name)));
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (int c = 0; c < width; ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER:
            rows.cells.push_back(Value::Integer(sqlite3_column_int64(s, c)));
            break;
          case SQLITE_FLOAT: rows.cells.push_back(Value::Real(sqlite3_column_double(s, c))); break;
          case SQLITE_NULL: rows.cells.emplace_back(); break;
          default: {
            // Blobs land here too, read as text. The text is fetched before its length, because
            // fetching may convert the value and the length must be that of the converted bytes.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(s, c));
            rows.cells.push_back(
                Value::Text(std::string_view(text == nullptr ? "" : text, length)));
          }
        }
      }
      ++rows.rows;
    }
    Reset();
    if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(db_));
  }

 private:
  // Placeholders count from 1. After a Reset, two values for three placeholders leave the third
  // NULL; three values for two fail at index 3.
  void Bind(std::span<const Value> values) {
    sqlite3_stmt* s = statement_.get();
    int index = 1;
    for (const Value& value : values) {
      int rc = SQLITE_OK;
      switch (value.kind()) {
        case Value::Kind::Null: rc = sqlite3_bind_null(s, index); break;
        case Value::Kind::Integer: rc = sqlite3_bind_int64(s, index, value.AsInteger()); break;
        case Value::Kind::Real: rc = sqlite3_bind_double(s, index, value.AsReal()); break;
        case Value::Kind::Text:
          rc = sqlite3_bind_text64(s, index, value.AsText().data(), value.AsText().size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
      }
      if (rc != SQLITE_OK) Fail(db_, "cannot bind value");
      ++index;
    }
  }
  // Resetting alone would keep the bound values, so they are cleared separately and cannot leak
  // into the next run.
  void Reset() noexcept {
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
  }

  // Borrowed from the session, which must stay open while the statement is used.
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

class SqliteFileSession final : public FileSession {
 public:
  explicit SqliteFileSession(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands back a handle even when opening fails; it is owned before the check so
    // that it supplies the message and is then closed.
    db_.reset(raw);
    if (rc != SQLITE_OK) Fail(db_.get(), "cannot open " + path);
    sqlite3_busy_timeout(db_.get(), busy_timeout_ms);
    sqlite3_extended_result_codes(db_.get(), 1);
  }

  // Statements run in order up to the first failure. No transaction is added, so earlier ones keep
  // their effect unless the text opens its own.
  void Run(std::string_view statements) override {
    const std::string text(statements);
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string reason = message ? message : sqlite3_errmsg(db_.get());
      sqlite3_free(message);
      throw Error(reason);
    }
  }

  void RunQuietly(std::string_view statements) noexcept override {
    const std::string text(statements);
    sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr);
  }

  std::unique_ptr<FileStatement> Prepare(std::string_view statement) override {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), statement.data(), static_cast<int>(statement.size()), &raw,
                           nullptr) != SQLITE_OK)
      Fail(db_.get(), "cannot prepare statement");
    return std::make_unique<SqliteFileStatement>(db_.get(), raw);
  }

  // `destination` must be a session of this class, as the cast is unchecked. Each step asks for
  // all remaining pages. The deadline is tested after a try, so a patience of 0 still gives one;
  // with 120 ms and tries that return at once, they fall at about 0, 50, 100 and 150 ms.
  void CopyPagesInto(FileSession& destination, std::chrono::milliseconds patience) override {
    sqlite3* target = static_cast<SqliteFileSession&>(destination).db_.get();
    std::unique_ptr<sqlite3_backup, BackupFinish> backup(
        sqlite3_backup_init(target, "main", db_.get(), "main"));
    if (!backup) throw Error(sqlite3_errmsg(target));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(backup.get(), -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(busy_pause);
    }
    if (rc != SQLITE_DONE) throw Error(sqlite3_errstr(rc));
    // Released from the pointer so that finishing happens once and its result can be checked; on
    // the throws above, the deleter finishes the backup instead.
    rc = sqlite3_backup_finish(backup.release());
    if (rc != SQLITE_OK) throw Error(sqlite3_errstr(rc));
  }

 private:
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace

std::unique_ptr<FileSession> OpenSqliteFileSession(const std::string& path) {
  return std::make_unique<SqliteFileSession>(path);
}

}  // namespace adodb::detail
