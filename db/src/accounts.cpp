// Adding, changing, removing and listing the accounts in konten, read-only or read-write. Each change
// is one statement, so a failure leaves the table as it was.
#include "accounts.h"

#include <sodium.h>

#include "sqlite_handle.h"

namespace qorn_db {
namespace {

std::string HashPassword(std::string_view password, HashCost cost) {
  if (sodium_init() < 0) throw CatalogueFailure("cannot initialise libsodium");
  const bool minimal = cost == HashCost::Minimal;
  const unsigned long long opslimit =
      minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const size_t memlimit = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), opslimit, memlimit) != 0)
    throw CatalogueFailure("cannot hash the password (out of memory)");
  return hash;
}

void RequireOneRowChanged(sqlite3* db, std::string_view user) {
  if (sqlite3_changes(db) != 1) throw CatalogueFailure("no account " + std::string(user));
}

// Catalogues made before accounts could be read-only lack the column.
bool HasAccessColumn(sqlite3* db) {
  SqliteStatement select =
      Prepare(db, "SELECT 1 FROM pragma_table_info('konten') WHERE name = 'nur_lesen'");
  return sqlite3_step(select.get()) == SQLITE_ROW;
}

void RequireAccessColumn(sqlite3* db) {
  if (!HasAccessColumn(db))
    throw CatalogueFailure(
        "this catalogue's accounts cannot be read-only yet (konten has no column nur_lesen); "
        "bring it to the current schema with qornadmin upgrade first");
}

}  // namespace

bool HasAccount(sqlite3* db, std::string_view user) {
  SqliteStatement select = Prepare(db, "SELECT 1 FROM konten WHERE nutzer = ?1");
  BindText(select.get(), 1, user);
  const int rc = sqlite3_step(select.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw CatalogueFailure(std::string("cannot read accounts: ") + sqlite3_errmsg(db));
  return rc == SQLITE_ROW;
}

void AddAccount(sqlite3* db, std::string_view user, std::string_view password, HashCost cost,
                Access access) {
  const bool read_only = access == Access::ReadOnly;
  if (read_only) RequireAccessColumn(db);
  const std::string hash = HashPassword(password, cost);
  SqliteStatement insert = Prepare(
      db, read_only ? "INSERT INTO konten (nutzer, passwort_hash, nur_lesen) VALUES (?1, ?2, 1) "
                      "ON CONFLICT DO NOTHING"
                    : "INSERT INTO konten (nutzer, passwort_hash) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
  BindText(insert.get(), 1, user);
  BindText(insert.get(), 2, hash);
  StepDone(db, insert.get());
  if (sqlite3_changes(db) != 1)
    throw CatalogueFailure("account " + std::string(user) + " exists already");
}

void ChangePassword(sqlite3* db, std::string_view user, std::string_view password, HashCost cost) {
  const std::string hash = HashPassword(password, cost);
  SqliteStatement update = Prepare(db, "UPDATE konten SET passwort_hash = ?2 WHERE nutzer = ?1");
  BindText(update.get(), 1, user);
  BindText(update.get(), 2, hash);
  StepDone(db, update.get());
  RequireOneRowChanged(db, user);
}

void SetAccess(sqlite3* db, std::string_view user, Access access) {
  if (!HasAccessColumn(db)) {
    if (access == Access::ReadOnly) RequireAccessColumn(db);
    if (!HasAccount(db, user)) throw CatalogueFailure("no account " + std::string(user));
    return;  // read-write is all such a catalogue knows
  }
  SqliteStatement update = Prepare(db, access == Access::ReadOnly
                                           ? "UPDATE konten SET nur_lesen = 1 WHERE nutzer = ?1"
                                           : "UPDATE konten SET nur_lesen = 0 WHERE nutzer = ?1");
  BindText(update.get(), 1, user);
  StepDone(db, update.get());
  RequireOneRowChanged(db, user);
}

void RemoveAccount(sqlite3* db, std::string_view user) {
  SqliteStatement remove = Prepare(db, "DELETE FROM konten WHERE nutzer = ?1");
  BindText(remove.get(), 1, user);
  StepDone(db, remove.get());
  RequireOneRowChanged(db, user);
}

std::vector<AccountEntry> ListAccounts(sqlite3* db) {
  SqliteStatement select = Prepare(db, HasAccessColumn(db)
                                           ? "SELECT nutzer, nur_lesen FROM konten ORDER BY nutzer"
                                           : "SELECT nutzer, 0 FROM konten ORDER BY nutzer");
  std::vector<AccountEntry> users;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
    users.push_back(AccountEntry{reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)),
                                 sqlite3_column_int64(select.get(), 1) != 0 ? Access::ReadOnly
                                                                             : Access::ReadWrite});
  if (rc != SQLITE_DONE) throw CatalogueFailure(std::string("cannot list accounts: ") + sqlite3_errmsg(db));
  return users;
}

}  // namespace qorn_db
