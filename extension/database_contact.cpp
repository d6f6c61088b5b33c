// How the last contact with the database ended, handed to the host for its
// health page. The library exports nothing for it: at load it looks for the
// host's function isapihost_take_database_contact and, where the host has
// one, gives it the function that tells. Any other host loads it as before.
#include <dlfcn.h>

#include <cstring>

#include "adodb/adodb.h"

namespace {

// 0: no contact yet, 1: the database answered, 2: it did not.
int ReportContact() {
  switch (adodb::LastDatabaseContact()) {
    case adodb::DatabaseContact::None: return 0;
    case adodb::DatabaseContact::Answered: return 1;
    case adodb::DatabaseContact::Failed: return 2;
  }
  return 0;
}

bool HandOverToTheHost() {
  using Take = void (*)(int (*)());
  void* symbol = dlsym(RTLD_DEFAULT, "isapihost_take_database_contact");
  if (symbol == nullptr) return false;
  Take take = nullptr;
  static_assert(sizeof(take) == sizeof(symbol));
  std::memcpy(&take, &symbol, sizeof(take));  // object to function pointer, as dlsym intends
  take(ReportContact);
  return true;
}

[[maybe_unused]] const bool handed_over = HandOverToTheHost();

}  // namespace
