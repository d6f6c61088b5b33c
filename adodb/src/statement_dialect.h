// The statement texts are one text for every backend, written for a database
// whose LIKE has no escape character and which sorts NULLs after every value
// in ascending order (before them in descending order). A backend whose
// defaults differ adapts each statement with these before running it; text in
// literals, quoted identifiers and comments is never touched.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace adodb::detail {

// Every LIKE (and NOT LIKE, ILIKE) whose pattern has no ESCAPE clause gets
// ESCAPE '' after its pattern, so '\' is an ordinary character and only '%'
// and '_' are special. For PostgreSQL, whose LIKE escapes with '\' by default.
std::string LikeWithoutEscape(std::string_view statement);

// Every ORDER BY term without a NULLS clause gets NULLS LAST, or NULLS FIRST
// when it sorts descending. For SQLite, which takes NULL as the smallest value.
std::string OrderWithNullsLast(std::string_view statement);

// What every connection to a SQLite file runs first, so that LIKE compares
// letter case, as the texts expect, and references are checked on every
// save: the SQLite backend's connections, and ODBC's when its server is SQLite.
std::span<const char* const> SqliteConnectionSettings();

// Takes PostgreSQL's new-number lock for the rest of the transaction: an
// advisory lock, which needs no right on any table and which readers never
// wait for. Its key is two numbers: the first, "qorn" in ASCII, keeps it
// apart from the advisory locks of other programs on the same database; the
// second names the lock of new record numbers (one for every kind of record,
// as each process has one). The PostgreSQL backend's sessions, and ODBC's when
// its server is PostgreSQL, run it after BEGIN.
inline constexpr const char* postgres_new_number_lock =
    "SELECT pg_advisory_xact_lock(1903129198, 1)";

}  // namespace adodb::detail
