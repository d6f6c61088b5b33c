// The new-number lock shared by the person and planet add saves.
#include "operationen/neue_nummer.h"

namespace operationen {

std::mutex new_number_lock;

}  // namespace operationen
