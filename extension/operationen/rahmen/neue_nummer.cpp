// The next free record number the person and planet add saves insert under
// the Site's new-number lock.
#include "operationen/rahmen/neue_nummer.h"

#include <cstdint>
#include <limits>

namespace operationen {

Bound NewRecordNumber(const IsapiHlp::Request& request, std::string_view largest_query,
                      std::string_view alias) {
  std::int64_t largest = 0;
  {
    Database database;
    if (database.OpenConnection(request)) {
      Query maximum(database);
      if (maximum.Open(largest_query) && maximum.CountRecords() > 0) {
        maximum.MoveFirst();
        if (!maximum.IsNull(alias))
          largest = WholeNumber(maximum.ColumnText(alias, Form::Integer)).value_or(0);
      }
    }
  }
  if (largest == std::numeric_limits<std::int64_t>::max()) return Bound::Unusable();
  const std::int64_t next = largest + 1;
  return Bound::Number(next == kSentinelNumber ? kSentinelNumber + 1 : next);
}

}  // namespace operationen
