// Adding, changing, removing and listing the accounts in konten, read-only or read-write. Each
// change is one statement, so a failure leaves the table as it was.
#include "accounts.h"

#include <sodium.h>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "catalogue_failure.h"

namespace qorn_db {
namespace {

// Reads and writes the table konten through prepared statements whose values are bound to numbered
// placeholders, not pasted into the SQL. Change runs a writing statement and returns a count of
// rows, Read returns the rows themselves, and both turn an error while running into a
// CatalogueFailure. The writing functions judge success by the count: anything but 1 means that
// the name is missing or, when adding, taken. HasAccessColumn is asked before a statement names
// nur_lesen, since SQLite refuses one that names a missing column.
std::string HashPassword(std::string_view password, HashCost cost) {
  // Calling this for every hash is fine: libsodium returns 1 when it is initialised already, and
  // only a negative result is a failure.
  if (sodium_init() < 0) throw CatalogueFailure("cannot initialise libsodium");
  const bool minimal = cost == HashCost::Minimal;
  const unsigned long long opslimit =
      minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const size_t memlimit = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  // The size includes the terminating zero that libsodium writes, so the return below converts the
  // array to a string that ends there.
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), opslimit, memlimit) != 0)
    throw CatalogueFailure("cannot hash the password (out of memory)");
  return hash;
}

// The one text of USER a statement is run with.
adodb::Value User(std::string_view user) { return adodb::Value::Text(user); }

// Runs STATEMENT with VALUES; SQLite's refusal as the catalogue tools say it.
std::int64_t Change(CatalogueDb& db, std::string_view statement,
                    std::initializer_list<adodb::Value> values) {
  adodb::admin::FileStatement prepared = db.Prepare(statement);
  try {
    // The span borrows the caller's braced list, which lives until the call to Change is over.
    return prepared.Run(std::span<const adodb::Value>(values.begin(), values.size()));
  } catch (const adodb::Error& failure) {
    throw CatalogueFailure(std::string("statement failed: ") + failure.what());
  }
}

// The rows of STATEMENT; a failure as it runs says WHAT could not be done.
adodb::admin::Rows Read(CatalogueDb& db, std::string_view statement,
                        std::initializer_list<adodb::Value> values, std::string_view what) {
  adodb::admin::FileStatement prepared = db.Prepare(statement);
  try {
    return prepared.Read(std::span<const adodb::Value>(values.begin(), values.size()));
  } catch (const adodb::Error& failure) {
    throw CatalogueFailure(std::string(what) + ": " + failure.what());
  }
}

// Works for repeated settings too: SQLite counts a row that an UPDATE matches even if its value
// stays the same, so making a read-only login read-only again still gives 1.
void RequireOneRowChanged(std::int64_t changed, std::string_view user) {
  if (changed != 1) throw CatalogueFailure("no account " + std::string(user));
}

// Catalogues made before accounts could be read-only lack the column.
bool HasAccessColumn(CatalogueDb& db) {
  // Gives one row if the column exists and none if it does not; a missing table konten also gives
  // none.
  adodb::admin::FileStatement select =
      db.Prepare("SELECT 1 FROM pragma_table_info('konten') WHERE name = 'nur_lesen'");
  try {
    return select.Read().rows > 0;
  } catch (const adodb::Error&) {
    // A failed look-up counts as no column.
    return false;
  }
}

void RequireAccessColumn(CatalogueDb& db) {
  if (!HasAccessColumn(db))
    throw CatalogueFailure(
        "this catalogue's accounts cannot be read-only yet (konten has no column nur_lesen); "
        "bring it to the current schema with qornadmin upgrade first");
}

}  // namespace

bool HasAccount(CatalogueDb& db, std::string_view user) {
  return Read(db, "SELECT 1 FROM konten WHERE nutzer = ?1", {User(user)}, "cannot read accounts")
             .rows > 0;
}

void AddAccount(CatalogueDb& db, std::string_view user, std::string_view password, HashCost cost,
                Access access) {
  const bool read_only = access == Access::ReadOnly;
  // Checked before the hash, which is slow by design, so a refusal comes at once.
  if (read_only) RequireAccessColumn(db);
  const std::string hash = HashPassword(password, cost);
  // The read-write insert leaves nur_lesen out. It therefore works on a catalogue without the
  // column, and on an upgraded one the column's default of 0 makes the login read-write.
  const std::int64_t changed = Change(
      db,
      read_only
          ? "INSERT INTO konten (nutzer, passwort_hash, nur_lesen) VALUES (?1, ?2, 1) "
            "ON CONFLICT DO NOTHING"
          : "INSERT INTO konten (nutzer, passwort_hash) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
      {User(user), adodb::Value::Text(hash)});
  // On a conflict the insert does nothing and the count is 0, so an existing account keeps its
  // password and rights.
  if (changed != 1) throw CatalogueFailure("account " + std::string(user) + " exists already");
}

void ChangePassword(CatalogueDb& db, std::string_view user, std::string_view password,
                    HashCost cost) {
  // Made before the table is touched: if hashing fails, the old password stays in force.
  const std::string hash = HashPassword(password, cost);
  RequireOneRowChanged(Change(db, "UPDATE konten SET passwort_hash = ?2 WHERE nutzer = ?1",
                              {User(user), adodb::Value::Text(hash)}),
                       user);
}

void SetAccess(CatalogueDb& db, std::string_view user, Access access) {
  // Without the column, read-only must be refused, while read-write is already the case and needs
  // only an existing account.
  if (!HasAccessColumn(db)) {
    if (access == Access::ReadOnly) RequireAccessColumn(db);
    if (!HasAccount(db, user)) throw CatalogueFailure("no account " + std::string(user));
    return;  // read-write is all such a catalogue knows
  }
  RequireOneRowChanged(
      Change(db,
             access == Access::ReadOnly ? "UPDATE konten SET nur_lesen = 1 WHERE nutzer = ?1"
                                        : "UPDATE konten SET nur_lesen = 0 WHERE nutzer = ?1",
             {User(user)}),
      user);
}

void RemoveAccount(CatalogueDb& db, std::string_view user) {
  RequireOneRowChanged(Change(db, "DELETE FROM konten WHERE nutzer = ?1", {User(user)}), user);
}

std::vector<AccountEntry> ListAccounts(CatalogueDb& db) {
  // Both queries give two columns, the second a constant 0 where nur_lesen is missing, so the loop
  // below serves either.
  const adodb::admin::Rows rows =
      Read(db,
           HasAccessColumn(db) ? "SELECT nutzer, nur_lesen FROM konten ORDER BY nutzer"
                               : "SELECT nutzer, 0 FROM konten ORDER BY nutzer",
           {}, "cannot list accounts");
  std::vector<AccountEntry> users;
  // The cells lie in one flat list, two to a row: row 3 has its name in cell 6 and its flag in
  // cell 7. Another column in the queries would change the factor 2.
  for (std::size_t r = 0; r < rows.rows; ++r)
    users.push_back(AccountEntry{
        std::string(rows.cells[2 * r].AsText()),
        rows.cells[2 * r + 1].AsInteger() != 0 ? Access::ReadOnly : Access::ReadWrite});
  return users;
}

}  // namespace qorn_db
