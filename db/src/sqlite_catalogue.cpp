// A new catalogue file, claimed with O_EXCL so two creators of the same path
// cannot both succeed and an existing catalogue is never overwritten.
#include "sqlite_catalogue.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "catalogue_failure.h"
#include "catalogue_upgrade.h"
#include "sql_texts.h"

namespace qorn_db {
namespace {

// Owner read-write only: the file holds the account hashes.
constexpr mode_t kCatalogueFileMode = 0600;

}  // namespace

void ClaimNewFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCatalogueFileMode);
  if (fd < 0) {
    // Kept at once, since building the message could change errno.
    const int error = errno;
    if (error == EEXIST)
      throw CatalogueFailure(file.string() + " already exists; not overwriting it");
    throw CatalogueFailure("cannot create " + file.string() + ": " + std::strerror(error));
  }
  ::close(fd);
}

void RemoveHalfMade(const std::filesystem::path& file) noexcept {
  std::error_code ignored;
  // The empty suffix stands for the database file itself. With the error_code overload a file that
  // is missing or cannot be removed does not stop the loop.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(file.string() + suffix, ignored);
}

namespace {

void Load(const std::filesystem::path& file, WithDemo demo) {
  const std::unique_ptr<CatalogueDb> db = OpenExisting(file);
  db->Run("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
  db->Run("BEGIN");
  db->Run(qorn_sql::kSqliteSchema);
  db->Run(qorn_sql::kSentinels);
  if (demo == WithDemo::Yes) db->Run(qorn_sql::kDemoCatalogue);
  // Runs before COMMIT, so a step that throws leaves nothing of the schema committed.
  ApplySqliteSteps(*db, 0);
  db->Run("COMMIT");
}

}  // namespace

void CreateSqliteCatalogue(const std::filesystem::path& file, WithDemo demo) {
  // Stays outside the try: when the path is already taken, the exception must not reach
  // RemoveHalfMade, which would delete a file this call did not make.
  ClaimNewFile(file);
  try {
    Load(file, demo);
  } catch (...) {
    // Unwinding out of Load has already destroyed its CatalogueDb, so the files are removed only
    // after that.
    RemoveHalfMade(file);
    throw;
  }
}

std::unique_ptr<CatalogueDb> OpenExisting(const std::filesystem::path& file) {
  return std::make_unique<CatalogueDb>(adodb::admin::CatalogueFile(file.string()));
}

std::unique_ptr<CatalogueDb> OpenCatalogue(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) throw CatalogueFailure(file.string() + " does not exist");
  std::unique_ptr<CatalogueDb> db = OpenExisting(file);
  // An optional, so that the statement can be made inside the try and still be there for Read
  // after it.
  std::optional<adodb::admin::FileStatement> konten;
  try {
    konten.emplace(
        db->Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'konten'"));
  } catch (const adodb::Error& failure) {
    throw CatalogueFailure(file.string() + " is no catalogue: " + failure.what());
  }
  bool found = false;
  try {
    found = konten->Read().rows > 0;
  } catch (const adodb::Error&) {
  }
  if (!found) throw CatalogueFailure(file.string() + " is no catalogue (it has no table konten)");
  return db;
}

}  // namespace qorn_db
