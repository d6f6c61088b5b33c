// Opening catalogue files and running statements on them, with SQLite's
// message in every failure.
#include "sqlite_handle.h"

namespace qorn_db {
namespace {

// Wraps the SQLite C calls so that a result code other than the expected one becomes a
// CatalogueFailure. OpenExisting yields the owning connection that the other calls borrow as a raw
// pointer; Prepare yields an owning statement, which BindText fills and StepDone runs. The message
// is copied into the exception before unwinding can close the connection it comes from.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw CatalogueFailure(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

SqliteDb OpenExisting(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before rc is looked at, because SQLite usually hands out a handle even when opening
  // fails, and that handle must be closed too.
  SqliteDb db(raw);
  if (rc != SQLITE_OK) Fail(db.get(), "cannot open " + file.string());
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

void Exec(sqlite3* db, std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied first, since the next line frees the message.
    const std::string reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw CatalogueFailure(reason);
  }
}

SqliteStatement Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    Fail(db, "cannot prepare statement");
  return SqliteStatement(raw);
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    Fail(sqlite3_db_handle(statement), "cannot bind value");
}

void StepDone(sqlite3* db, sqlite3_stmt* statement) {
  // A returned row counts as a failure too.
  if (sqlite3_step(statement) != SQLITE_DONE) Fail(db, "statement failed");
}

}  // namespace qorn_db
