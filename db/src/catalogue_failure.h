// The one error type of the catalogue tools, and the catalogue file they
// open through the database client's admin face.
#pragma once

#include <stdexcept>

#include "adodb/admin.h"

namespace qorn_db {

// What failed, in words for the person at the terminal. Never carries a
// password. A failure of the file itself comes as the client's adodb::Error,
// with SQLite's own message.
struct CatalogueFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A catalogue file opened by its administrator (no login check).
using CatalogueDb = adodb::admin::FileSession;

}  // namespace qorn_db
