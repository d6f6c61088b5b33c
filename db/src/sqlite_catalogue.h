// Creating a new SQLite catalogue file: the tables, the sentinel rows and,
// when asked, the demo catalogue, in WAL mode.
#pragma once

#include <filesystem>

namespace qorn_db {

enum class WithDemo { No, Yes };

// Creates `file`, which must not exist yet (an existing file, even an empty
// one, is refused and left untouched), and loads the schema, the sentinels
// and optionally the demo catalogue in one transaction with every reference
// checked. On any failure the half-made file is removed again.
// Throws CatalogueFailure.
void CreateSqliteCatalogue(const std::filesystem::path& file, WithDemo demo);

}  // namespace qorn_db
