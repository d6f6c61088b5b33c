// A new catalogue file, claimed with O_EXCL so two creators of the same path
// cannot both succeed and an existing catalogue is never overwritten.
#include "sqlite_catalogue.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "catalogue_upgrade.h"
#include "sql_texts.h"
#include "sqlite_handle.h"

namespace qorn_db {
namespace {

// Owner read-write only: the file holds the account hashes.
constexpr mode_t kCatalogueFileMode = 0600;

}  // namespace

void ClaimNewFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCatalogueFileMode);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST)
      throw CatalogueFailure(file.string() + " already exists; not overwriting it");
    throw CatalogueFailure("cannot create " + file.string() + ": " + std::strerror(error));
  }
  ::close(fd);
}

void RemoveHalfMade(const std::filesystem::path& file) noexcept {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(file.string() + suffix, ignored);
}

namespace {

void Load(const std::filesystem::path& file, WithDemo demo) {
  SqliteDb db = OpenExisting(file);
  Exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
  Exec(db.get(), "BEGIN");
  Exec(db.get(), qorn_sql::kSqliteSchema);
  Exec(db.get(), qorn_sql::kSentinels);
  if (demo == WithDemo::Yes) Exec(db.get(), qorn_sql::kDemoCatalogue);
  ApplySqliteSteps(db.get(), 0);
  Exec(db.get(), "COMMIT");
}

}  // namespace

void CreateSqliteCatalogue(const std::filesystem::path& file, WithDemo demo) {
  ClaimNewFile(file);
  try {
    Load(file, demo);
  } catch (...) {
    RemoveHalfMade(file);
    throw;
  }
}

SqliteDb OpenCatalogue(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) throw CatalogueFailure(file.string() + " does not exist");
  SqliteDb db = OpenExisting(file);
  SqliteStatement konten;
  try {
    konten = Prepare(db.get(), "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'konten'");
  } catch (const CatalogueFailure& failure) {
    throw CatalogueFailure(file.string() + " is no catalogue: " + failure.what());
  }
  if (sqlite3_step(konten.get()) != SQLITE_ROW)
    throw CatalogueFailure(file.string() + " is no catalogue (it has no table konten)");
  return db;
}

}  // namespace qorn_db
