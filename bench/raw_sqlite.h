// The raw side of the page benchmarks: the same statements as the extension
// sends, through the SQLite C API in the benchmark binary. Each run prepares,
// binds and steps its statement and appends every column's text to a
// page-sized string, so a ratio shows what the page steps cost on top of the
// database.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qorn_bench {

// Owning handles of the raw side. The raw side is the benchmarks' yardstick,
// what the database itself costs, so it calls SQLite directly rather than
// through the database client it is compared with.
struct SqliteClose {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct SqliteFinalize {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// Prepares one statement of the raw side.
inline SqliteStatement Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
  return SqliteStatement(raw);
}

// The catalogue file of a location "sqlite:/abs/path", opened read-only.
inline SqliteDb OpenReadOnly(const std::string& location) {
  const std::string path = location.substr(location.find(':') + 1);
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    throw std::runtime_error("cannot open " + path);
  }
  return SqliteDb(raw);
}

// Steps a bound statement to its end and appends every column's text; returns
// the number of rows.
inline std::size_t AppendRows(sqlite3_stmt* statement, std::string& page) {
  const int width = sqlite3_column_count(statement);
  std::size_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < width; ++c) {
      const auto* bytes = sqlite3_column_text(statement, c);
      if (bytes != nullptr) page.append(reinterpret_cast<const char*>(bytes));
    }
  }
  return rows;
}

// Prepares and runs one statement with a number (when not negative) or a text
// bound to its '?' and appends every column's text; returns the number of rows.
inline std::size_t RunRaw(sqlite3* db, std::string_view sql, std::string& page,
                          std::int64_t number = -1, const char* text = nullptr) {
  const SqliteStatement statement = Prepare(db, sql);
  if (text != nullptr) sqlite3_bind_text(statement.get(), 1, text, -1, SQLITE_STATIC);
  else if (number >= 0) sqlite3_bind_int64(statement.get(), 1, number);
  return AppendRows(statement.get(), page);
}

}  // namespace qorn_bench
