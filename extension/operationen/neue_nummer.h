// The new-number lock: held by the add saves of persons and planets from
// reading the largest record number until the insert is committed or rolled
// back, so two concurrent adds never take the same number.
#pragma once

#include <mutex>

namespace operationen {

extern std::mutex new_number_lock;  // held from reading the largest number to commit or rollback

}  // namespace operationen
