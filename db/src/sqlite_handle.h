// Owning handles for a SQLite database and its statements, and the few calls
// qornadmin and the test fixture make through them. Every failure throws
// CatalogueFailure with SQLite's own message; nothing here logs.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace qorn_db {

// The one error type of the catalogue tools: what failed, in words for the
// person at the terminal. Never carries a password.
struct CatalogueFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SqliteClose {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct SqliteFinalize {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// How long a writer waits for another connection's lock before failing: the
// database pages and the tests write to the same file at once.
constexpr int kBusyTimeoutMs = 5000;

// Opens an existing catalogue file read-write; a missing file is an error,
// never created.
SqliteDb OpenExisting(const std::filesystem::path& file);
// Runs statements separated by ';' (no values to bind).
void Exec(sqlite3* db, std::string_view sql);
// Prepares one statement.
SqliteStatement Prepare(sqlite3* db, std::string_view sql);
// Binds a text value (UTF-8) to the 1-based parameter.
void BindText(sqlite3_stmt* statement, int index, std::string_view text);
// Steps a statement that returns no rows (INSERT, UPDATE, DELETE).
void StepDone(sqlite3* db, sqlite3_stmt* statement);

}  // namespace qorn_db
