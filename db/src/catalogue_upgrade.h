// The schema version a catalogue records, and the upgrade that brings an
// older catalogue to the current version through the steps of
// catalogue_versions.h. SQLite catalogues are upgraded in place; for
// PostgreSQL this writes the psql script that does the same.
#pragma once

#include <string>

#include "catalogue_failure.h"

namespace qorn_db {

// The version a SQLite catalogue records (its user_version); 0 when it
// records none.
int SqliteCatalogueVersion(CatalogueDb& db);

// Runs the steps after version FROM and records each one's version, inside
// the caller's transaction. Throws CatalogueFailure.
void ApplySqliteSteps(CatalogueDb& db, int from);

struct Upgrade {
  int from = 0;
  int to = 0;  // equal to FROM when the catalogue was current already
};

// Brings a SQLite catalogue to the current version in one transaction: all
// steps or none. Refuses (CatalogueFailure) a catalogue of a newer version.
Upgrade UpgradeSqliteCatalogue(CatalogueDb& db);

// A psql script that brings a PostgreSQL catalogue of any older version to
// the current one and stops with an error on a newer one; run it with
// --single-transaction -v ON_ERROR_STOP=1 on the catalogue's database as its
// owner. A catalogue without the table schemaversion is version 0: the script
// creates the table, readable by every role, since the database client reads
// the version at each login.
std::string PostgresUpgradeScript();

// Plain SQL (no psql commands) that brings a PostgreSQL catalogue just made
// from postgresql.sql to the current version: every step, and the table
// schemaversion recording it. For loaders that run SQL through libpq.
std::string PostgresStepsForNewCatalogue();

}  // namespace qorn_db
