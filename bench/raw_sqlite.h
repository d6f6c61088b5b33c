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

#include "sqlite_handle.h"

namespace qorn_bench {

// The catalogue tools' handles (db/src/sqlite_handle.h): one SQLite wrapper
// for the tools, their tests and the benchmarks.
using qorn_db::Prepare;
using qorn_db::SqliteDb;
using qorn_db::SqliteStatement;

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
