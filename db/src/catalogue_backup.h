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

// Whether a backup without any account may be restored: afterwards nobody
// could log in until an account is added, so only when told.
enum class WithoutAccounts { Refuse, Restore };

// Replaces the whole content of CATALOGUE with that of BACKUP (a catalogue of
// a version this program knows), in one step that open connections of the
// site see as one new state of the file. A missing CATALOGUE is created with
// mode 0600. Throws CatalogueFailure, also for a BACKUP whose konten is empty
// unless `without_accounts` says Restore; a BACKUP without the table konten is
// no catalogue and always refused.
void RestoreCatalogue(const std::filesystem::path& backup, const std::filesystem::path& catalogue,
                      WithoutAccounts without_accounts);

}  // namespace qorn_db
