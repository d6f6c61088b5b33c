// The person and planet add saves: the next free record number, read and
// used in one transaction under the process's and the database's new-number
// locks.
#include "operationen/rahmen/neue_nummer.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <span>

#include "operationen/rahmen/fragmente.h"
#include "operationen/rahmen/seitenformen.h"
#include "site.h"  // the lock: request.site().new_number_lock()

namespace operationen {
namespace {

// Tries of one add where the database holds no new-number lock. A try is
// repeated only when another process stored a record under its number
// meanwhile, so each repeat follows a save that succeeded elsewhere; a few
// cover the hosts one catalogue is served by, and a bound keeps a page from
// chasing a stream of adds without end.
constexpr int kAddTriesWithoutLock = 8;

// The largest number by ADD's query on the open connection; 0 when it cannot
// be read or is NULL.
std::int64_t LargestNumber(Database& database, const NumberedAdd& add) {
  Query maximum(database);
  if (!maximum.Open(add.largest_query) || maximum.CountRecords() == 0) return 0;
  maximum.MoveFirst();
  if (maximum.IsNull(add.alias)) return 0;
  return WholeNumber(maximum.ColumnText(add.alias, Form::Integer)).value_or(0);
}

// The number after LARGEST (see AddSavePage).
Bound NumberAfter(std::int64_t largest) {
  if (largest == std::numeric_limits<std::int64_t>::max()) return Bound::Unusable();
  const std::int64_t next = largest + 1;
  return Bound::Number(next == kSentinelNumber ? kSentinelNumber + 1 : next);
}

// Whether a record under NUMBER is stored, read after a failed try.
bool NumberTaken(Database& database, const NumberedAdd& add, const Bound& number) {
  if (!number.IsUsable()) return false;
  Query row(database);
  return row.Open(add.row_query, {number}) && row.CountRecords() > 0;
}

// One or more tries of the add on the open connection; true once one committed.
bool SaveWithNewNumber(Database& database, const NumberedAdd& add) {
  for (int attempt = 1;; ++attempt) {
    Bound number = Bound::Unusable();
    std::vector<Statement> statements;
    const TransactionOutcome outcome =
        RunInOneTransaction(database, adodb::Transaction::Kind::NewNumber, [&] {
          number = NumberAfter(LargestNumber(database, add));
          statements = add.statements(number);
          return std::span<const Statement>(statements);
        });
    if (outcome.committed) return true;
    // Under the database's lock nobody else can have taken the number: the
    // failure is the save's own, and a repeat would fail alike.
    if (outcome.held_new_number_lock || attempt == kAddTriesWithoutLock) return false;
    if (!NumberTaken(database, add, number)) return false;
  }
}

}  // namespace

Page AddSavePage(const Request& request, std::string_view title, const NumberedAdd& add) {
  return SaveFrame(request, title, [&](Page& page, Database& database) {
    const std::lock_guard numbering(request.site().new_number_lock());
    page += SaveWithNewNumber(database, add) ? SavedLine : NotSavedLine;
    database.Close();
  });
}

}  // namespace operationen
