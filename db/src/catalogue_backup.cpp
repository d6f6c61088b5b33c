// Online backup between two catalogue files: SQLite's backup copies every page
// in one step under one read transaction of the source, so writers of the
// source (WAL mode) go on meanwhile and the copy is the state at its start.
#include "catalogue_backup.h"

#include <chrono>
#include <memory>
#include <string>

#include "catalogue_failure.h"
#include "catalogue_upgrade.h"
#include "catalogue_versions.h"
#include "sqlite_catalogue.h"

namespace qorn_db {
namespace {

// How long a restore waits for the site's writers to let go of the catalogue
// before it gives up: the pages commit in milliseconds, a restore is rare.
constexpr auto kRestorePatience = std::chrono::seconds(30);

// Copies every page of SOURCE into DESTINATION; waits while another
// connection holds a lock on either side.
void CopyPages(CatalogueDb& source, CatalogueDb& destination, const std::string& what) {
  try {
    source.CopyPagesInto(destination, kRestorePatience);
  } catch (const adodb::Error& failure) {
    throw CatalogueFailure(what + ": " + failure.what());
  }
}

void CheckSound(CatalogueDb& db, const std::filesystem::path& file) {
  adodb::admin::FileStatement check = db.Prepare("PRAGMA quick_check");
  adodb::admin::Rows rows;
  try {
    rows = check.Read();
  } catch (const adodb::Error&) {
  }
  if (rows.rows == 0 || rows.cells[0].AsText() != "ok")
    throw CatalogueFailure(file.string() + " fails SQLite's check of its pages");
}

bool HoldsAnAccount(CatalogueDb& db) {
  adodb::admin::FileStatement any = db.Prepare("SELECT 1 FROM konten LIMIT 1");
  try {
    return any.Read().rows > 0;
  } catch (const adodb::Error& failure) {
    throw CatalogueFailure(std::string("cannot read the accounts: ") + failure.what());
  }
}

}  // namespace

void BackUpCatalogue(const std::filesystem::path& catalogue, const std::filesystem::path& copy) {
  const std::unique_ptr<CatalogueDb> source = OpenCatalogue(catalogue);
  ClaimNewFile(copy);
  try {
    const std::unique_ptr<CatalogueDb> destination = OpenExisting(copy);
    CopyPages(*source, *destination, "cannot back up " + catalogue.string());
    CheckSound(*destination, copy);
  } catch (...) {
    RemoveHalfMade(copy);
    throw;
  }
}

void RestoreCatalogue(const std::filesystem::path& backup, const std::filesystem::path& catalogue,
                      WithoutAccounts without_accounts) {
  const std::unique_ptr<CatalogueDb> source = OpenCatalogue(backup);
  CheckSound(*source, backup);
  const int version = SqliteCatalogueVersion(*source);
  if (version > qorn_schema::kCatalogueVersion)
    throw CatalogueFailure(backup.string() + " has schema version " + std::to_string(version) +
                           ", newer than this qornadmin knows (" +
                           std::to_string(qorn_schema::kCatalogueVersion) + ")");
  if (without_accounts == WithoutAccounts::Refuse && !HoldsAnAccount(*source))
    throw CatalogueFailure(backup.string() +
                           " holds no account, so after the restore nobody could log in; "
                           "--force restores it anyway (then add one with qornadmin account add " +
                           catalogue.string() + " USER)");
  const bool fresh = !std::filesystem::exists(catalogue);
  if (fresh) ClaimNewFile(catalogue);
  try {
    const std::unique_ptr<CatalogueDb> destination = OpenExisting(catalogue);
    CopyPages(*source, *destination, "cannot restore into " + catalogue.string());
  } catch (...) {
    if (fresh) RemoveHalfMade(catalogue);
    throw;
  }
}

}  // namespace qorn_db
