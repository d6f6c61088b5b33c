// The new record number of the person and planet add saves: one above the
// largest number other than the sentinel 100, never 100 itself. The lock is held from reading the largest number until the
// insert is committed or rolled back, so two concurrent adds never take the
// same number; it is the Site's, one per process.
#pragma once

#include <string_view>

#include "operationen/rahmen/datenbank.h"
#include "site.h"  // the lock: request.site().new_number_lock()

namespace operationen {

// Reads the largest number with `largest_query` (its one column `alias`) on a
// connection of its own and gives the next free number: 1 when the maximum
// cannot be read or is NULL, 101 in place of 100. An unusable value when no
// number is left above the largest, so the insert fails like a refused one.
// Call with the Site's new_number_lock() held.
Bound NewRecordNumber(const IsapiHlp::Request& request, std::string_view largest_query,
                      std::string_view alias);

}  // namespace operationen
