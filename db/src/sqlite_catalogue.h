// Creating a new SQLite catalogue file (the tables, the sentinel rows and,
// when asked, the demo catalogue, in WAL mode), and opening an existing one.
#pragma once

#include <filesystem>
#include <memory>

#include "catalogue_failure.h"

namespace qorn_db {

enum class WithDemo { No, Yes };

// Creates `file`, which must not exist yet (an existing file, even an empty
// one, is refused and left untouched), and loads the schema, the sentinels
// and optionally the demo catalogue in one transaction with every reference
// checked, and brought through every step of catalogue_versions.h, so it
// records the current schema version. On any failure the half-made file is
// removed again.
// Throws CatalogueFailure.
void CreateSqliteCatalogue(const std::filesystem::path& file, WithDemo demo);

// Creates FILE empty with mode 0600, refusing (CatalogueFailure) a file
// that exists already, even an empty one.
void ClaimNewFile(const std::filesystem::path& file);

// Removes FILE and the journal files SQLite may have left beside it.
void RemoveHalfMade(const std::filesystem::path& file) noexcept;

// Opens an existing file read-write as its administrator; a missing file is
// an error (adodb::Error), never created.
std::unique_ptr<CatalogueDb> OpenExisting(const std::filesystem::path& file);

// Opens an existing catalogue read-write; throws CatalogueFailure when the
// file is missing or is no catalogue (has no table konten).
std::unique_ptr<CatalogueDb> OpenCatalogue(const std::filesystem::path& file);

}  // namespace qorn_db
