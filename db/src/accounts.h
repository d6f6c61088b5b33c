// The accounts of a SQLite catalogue: the table konten inside the file, one
// row per user with a salted slow hash of the password (libsodium
// crypto_pwhash_str, which records its own salt and cost, so hashes of
// different cost verify alike). The password is never stored or returned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue_failure.h"

namespace qorn_db {

// The cost of a new hash. Interactive is what a login of a real catalogue
// gets; Minimal is for throwaway test catalogues, where a login must be quick
// and the password is random and never leaves the test.
enum class HashCost { Interactive, Minimal };

// What a login may do. A catalogue whose konten lacks the column nur_lesen
// (made before accounts could be read-only) has read-write logins only.
enum class Access { ReadWrite, ReadOnly };

struct AccountEntry {
  std::string user;
  Access access = Access::ReadWrite;
};

// Whether the user has an account.
bool HasAccount(CatalogueDb& db, std::string_view user);
// Throws CatalogueFailure when the user exists already (or when the hash cannot
// be made, e.g. out of memory), and for a read-only account on a catalogue
// without the column nur_lesen.
void AddAccount(CatalogueDb& db, std::string_view user, std::string_view password, HashCost cost,
                Access access = Access::ReadWrite);
// Replaces the password of an existing user; throws when there is none.
void ChangePassword(CatalogueDb& db, std::string_view user, std::string_view password,
                    HashCost cost);
// Makes an existing login read-only or read-write; throws when there is none,
// and for read-only on a catalogue without the column nur_lesen.
void SetAccess(CatalogueDb& db, std::string_view user, Access access);
// Throws when there is no such user.
void RemoveAccount(CatalogueDb& db, std::string_view user);
// The accounts, sorted by user name in bytes.
std::vector<AccountEntry> ListAccounts(CatalogueDb& db);

}  // namespace qorn_db
