// The accounts of a SQLite catalogue: the table konten inside the file, one
// row per user with a salted slow hash of the password (libsodium
// crypto_pwhash_str, which records its own salt and cost, so hashes of
// different cost verify alike). The password is never stored or returned.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace qorn_db {

// The cost of a new hash. Interactive is what a login of a real catalogue
// gets; Minimal is for throwaway test catalogues, where a login must be quick
// and the password is random and never leaves the test.
enum class HashCost { Interactive, Minimal };

// Whether the user has an account.
bool HasAccount(sqlite3* db, std::string_view user);
// Throws CatalogueFailure when the user exists already (or when the hash cannot
// be made, e.g. out of memory).
void AddAccount(sqlite3* db, std::string_view user, std::string_view password, HashCost cost);
// Replaces the password of an existing user; throws when there is none.
void ChangePassword(sqlite3* db, std::string_view user, std::string_view password, HashCost cost);
// Throws when there is no such user.
void RemoveAccount(sqlite3* db, std::string_view user);
// The user names, sorted by bytes.
std::vector<std::string> ListAccounts(sqlite3* db);

}  // namespace qorn_db
