// The new-number lock and the new record number of the person and planet
// add saves: one above the largest number other than the sentinel 100, never
// 100 itself. The lock is held from reading the largest number until the
// insert is committed or rolled back, so two concurrent adds never take the
// same number.
#pragma once

#include <mutex>
#include <string_view>

#include "operationen/rahmen/datenbank.h"

namespace operationen {

extern std::mutex new_number_lock;  // held from reading the largest number to commit or rollback

// Reads the largest number with `largest_query` (its one column `alias`) on a
// connection of its own and gives the next free number: 1 when the maximum
// cannot be read or is NULL, 101 in place of 100. An unusable value when no
// number is left above the largest, so the insert fails like a refused one.
// Call with new_number_lock held.
Bound NewRecordNumber(const IsapiHlp::Request& request, std::string_view largest_query,
                      std::string_view alias);

}  // namespace operationen
