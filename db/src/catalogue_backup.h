// Backing up and restoring a SQLite catalogue while the site runs. Both go
// through SQLite's online backup, never a file copy: the copy is the state of
// one moment with every transaction committed by then and none half, although
// the catalogue is in WAL mode and the site writes to it meanwhile.
#pragma once

#include <filesystem>

namespace qorn_db {

// Copies CATALOGUE into COPY, a new file (an existing one is refused and left
// alone) readable and writable by its owner only: it holds the account hashes.
// The copy is checked to open as a sound database. Throws CatalogueFailure;
// a half-written copy is removed again.
void BackUpCatalogue(const std::filesystem::path& catalogue, const std::filesystem::path& copy);

// Replaces the whole content of CATALOGUE with that of BACKUP (a catalogue of
// a version this program knows), in one step that open connections of the
// site see as one new state of the file. A missing CATALOGUE is created with
// mode 0600. Throws CatalogueFailure.
void RestoreCatalogue(const std::filesystem::path& backup, const std::filesystem::path& catalogue);

}  // namespace qorn_db
