// The add saves of persons and planets: the new record gets one above the
// largest number other than the sentinel 100, never 100 itself. Reading the
// largest number, the insert and the commit happen under two locks: the
// Site's new-number lock orders the adds of this process without touching the
// database, and the database's new-number lock (adodb's Kind::NewNumber
// transaction) orders them across every process on the same catalogue.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/handler.h"

namespace operationen {

// One kind of record's add.
struct NumberedAdd {
  // The largest number other than the sentinel, in its one column ALIAS.
  std::string_view largest_query;
  std::string_view alias;
  // A record's row by its number ('?'): whether a number is taken.
  std::string_view row_query;
  // The statements that store the new record under NUMBER, the insert first.
  std::function<std::vector<Statement>(const Bound& number)> statements;
};

// The add's page: the head with TITLE, one line saying whether the record was
// stored, the foot; head and foot only when no connection opens, and in
// browser scope without a live session NotSavedLine and LoggedOutLine. In one
// transaction the largest number is read, the statements run with the next
// number and are committed. The next number is 1 when the maximum cannot be
// read or is NULL, 101 in place of 100, and unusable when no number is left
// above the largest, so the insert fails like a refused one. Where the
// database holds no new-number lock (some servers behind ODBC), an add whose
// number another process took
// meanwhile is tried again as a whole, a bounded number of times.
Page AddSavePage(const Request& request, std::string_view title, const NumberedAdd& add);

}  // namespace operationen
