// Online backup between two catalogue files: sqlite3_backup copies every page
// in one step under one read transaction of the source, so writers of the
// source (WAL mode) go on meanwhile and the copy is the state at its start.
#include "catalogue_backup.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "catalogue_upgrade.h"
#include "catalogue_versions.h"
#include "sqlite_catalogue.h"
#include "sqlite_handle.h"

namespace qorn_db {
namespace {

// How long a restore waits for the site's writers to let go of the catalogue
// before it gives up: the pages commit in milliseconds, a restore is rare.
constexpr auto kRestorePatience = std::chrono::seconds(30);
constexpr auto kBusyPause = std::chrono::milliseconds(50);

struct BackupFinish {
  void operator()(sqlite3_backup* backup) const noexcept { sqlite3_backup_finish(backup); }
};
using SqliteBackup = std::unique_ptr<sqlite3_backup, BackupFinish>;

// Copies every page of SOURCE into DESTINATION; waits while another
// connection holds a lock on either side.
void CopyPages(sqlite3* source, sqlite3* destination, const std::string& what) {
  SqliteBackup backup(sqlite3_backup_init(destination, "main", source, "main"));
  if (!backup) throw CatalogueFailure(what + ": " + sqlite3_errmsg(destination));
  const auto deadline = std::chrono::steady_clock::now() + kRestorePatience;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_backup_step(backup.get(), -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kBusyPause);
  }
  if (rc != SQLITE_DONE) throw CatalogueFailure(what + ": " + sqlite3_errstr(rc));
  rc = sqlite3_backup_finish(backup.release());
  if (rc != SQLITE_OK) throw CatalogueFailure(what + ": " + sqlite3_errstr(rc));
}

void CheckSound(sqlite3* db, const std::filesystem::path& file) {
  SqliteStatement check = Prepare(db, "PRAGMA quick_check");
  if (sqlite3_step(check.get()) != SQLITE_ROW ||
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok")
    throw CatalogueFailure(file.string() + " fails SQLite's check of its pages");
}

bool HoldsAnAccount(sqlite3* db) {
  SqliteStatement any = Prepare(db, "SELECT 1 FROM konten LIMIT 1");
  const int rc = sqlite3_step(any.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw CatalogueFailure(std::string("cannot read the accounts: ") + sqlite3_errmsg(db));
  return rc == SQLITE_ROW;
}

}  // namespace

void BackUpCatalogue(const std::filesystem::path& catalogue, const std::filesystem::path& copy) {
  SqliteDb source = OpenCatalogue(catalogue);
  ClaimNewFile(copy);
  try {
    SqliteDb destination = OpenExisting(copy);
    CopyPages(source.get(), destination.get(), "cannot back up " + catalogue.string());
    CheckSound(destination.get(), copy);
  } catch (...) {
    RemoveHalfMade(copy);
    throw;
  }
}

void RestoreCatalogue(const std::filesystem::path& backup, const std::filesystem::path& catalogue,
                      WithoutAccounts without_accounts) {
  SqliteDb source = OpenCatalogue(backup);
  CheckSound(source.get(), backup);
  const int version = SqliteCatalogueVersion(source.get());
  if (version > qorn_schema::kCatalogueVersion)
    throw CatalogueFailure(backup.string() + " has schema version " + std::to_string(version) +
                           ", newer than this qornadmin knows (" +
                           std::to_string(qorn_schema::kCatalogueVersion) + ")");
  if (without_accounts == WithoutAccounts::Refuse && !HoldsAnAccount(source.get()))
    throw CatalogueFailure(backup.string() + " holds no account, so after the restore nobody could log in; "
                           "--force restores it anyway (then add one with qornadmin account add " +
                           catalogue.string() + " USER)");
  const bool fresh = !std::filesystem::exists(catalogue);
  if (fresh) ClaimNewFile(catalogue);
  try {
    SqliteDb destination = OpenExisting(catalogue);
    CopyPages(source.get(), destination.get(), "cannot restore into " + catalogue.string());
  } catch (...) {
    if (fresh) RemoveHalfMade(catalogue);
    throw;
  }
}

}  // namespace qorn_db
