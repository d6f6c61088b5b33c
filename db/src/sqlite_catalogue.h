// Creating a new SQLite catalogue file (the tables, the sentinel rows and,
// when asked, the demo catalogue, in WAL mode), and opening an existing one.
#pragma once

#include <filesystem>

#include "sqlite_handle.h"

namespace qorn_db {

enum class WithDemo { No, Yes };

// Creates `file`, which must not exist yet (an existing file, even an empty
// one, is refused and left untouched), and loads the schema, the sentinels
// and optionally the demo catalogue in one transaction with every reference
// checked. On any failure the half-made file is removed again.
// Throws CatalogueFailure.
void CreateSqliteCatalogue(const std::filesystem::path& file, WithDemo demo);

// Opens an existing catalogue read-write; throws CatalogueFailure when the
// file is missing or is no catalogue (has no table konten).
SqliteDb OpenCatalogue(const std::filesystem::path& file);

}  // namespace qorn_db
