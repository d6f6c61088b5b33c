// Reading and advancing the schema version of a catalogue, step by step as
// catalogue_versions.h lists them.
#include "catalogue_upgrade.h"

#include "catalogue_failure.h"
#include "catalogue_versions.h"

namespace qorn_db {
namespace {

using qorn_schema::kCatalogueSteps;
using qorn_schema::kCatalogueVersion;

// Passes a version equal to or below kCatalogueVersion and throws above it. ApplySqliteSteps calls
// this before its first step, so a newer catalogue is refused with nothing run on it.
void RefuseNewer(int version) {
  if (version > kCatalogueVersion)
    throw CatalogueFailure("the catalogue has schema version " + std::to_string(version) +
                           ", newer than this qornadmin knows (" +
                           std::to_string(kCatalogueVersion) +
                           "); upgrade the Qorn archive programs first");
}

}  // namespace

int SqliteCatalogueVersion(CatalogueDb& db) {
  adodb::admin::FileStatement version = db.Prepare("PRAGMA user_version");
  adodb::admin::Rows rows;
  try {
    rows = version.Read();
  } catch (const adodb::Error&) {
    throw CatalogueFailure("cannot read the schema version");
  }
  if (rows.rows == 0) throw CatalogueFailure("cannot read the schema version");
  return static_cast<int>(rows.cells[0].AsInteger());
}

// The steps must be listed in ascending order, since each one overwrites user_version and the last
// one run stands. With FROM 2 and steps 1 to 4, steps 1 and 2 are skipped, then 3 and 4 run.
// CreateTables in copy_sides.cpp passes 0 to run them all on a fresh schema.
void ApplySqliteSteps(CatalogueDb& db, int from) {
  RefuseNewer(from);
  for (const auto& step : kCatalogueSteps) {
    if (step.version <= from) continue;
    try {
      db.Run(step.sqlite);
      db.Run("PRAGMA user_version = " + std::to_string(step.version));
    } catch (const adodb::Error& failure) {
      throw CatalogueFailure("step to version " + std::to_string(step.version) + " (" +
                             std::string(step.what) + ") failed: " + failure.what());
    }
  }
}

Upgrade UpgradeSqliteCatalogue(CatalogueDb& db) {
  // Taken for writing at once, so no other writer slips in between reading
  // the version and recording the new one.
  db.Run("BEGIN IMMEDIATE");
  try {
    Upgrade upgrade;
    upgrade.from = SqliteCatalogueVersion(db);
    ApplySqliteSteps(db, upgrade.from);
    // Read again from the file instead of assumed, so the caller reports what the catalogue really
    // records.
    upgrade.to = SqliteCatalogueVersion(db);
    db.Run("COMMIT");
    return upgrade;
  } catch (...) {
    db.RunQuietly("ROLLBACK");
    throw;
  }
}

std::string PostgresUpgradeScript() {
  const std::string current = std::to_string(kCatalogueVersion);
  std::string script =
      "-- Brings a Qorn catalogue on PostgreSQL to schema version " + current +
      ".\n"
      "-- Written by qornadmin upgrade --postgresql; run it as the catalogue's owner:\n"
      "--   psql --single-transaction -v ON_ERROR_STOP=1 -d DATABASE -f THIS_FILE\n"
      "SELECT to_regclass('schemaversion') IS NULL AS qorn_unversioned \\gset\n"
      "\\if :qorn_unversioned\n"
      "CREATE TABLE schemaversion (version integer NOT NULL);\n"
      "INSERT INTO schemaversion VALUES (0);\n"
      "GRANT SELECT ON schemaversion TO PUBLIC;\n"
      "\\endif\n"
      "SELECT max(version) AS qorn_version FROM schemaversion \\gset\n"
      "SELECT :qorn_version > " +
      current +
      " AS qorn_too_new \\gset\n"
      "\\if :qorn_too_new\n"
      "DO $$ BEGIN RAISE EXCEPTION 'the catalogue has a schema version newer than " +
      current +
      "; upgrade the Qorn archive programs first'; END $$;\n"
      "\\endif\n";
  // The steps are tested by psql when the script runs, against qorn_version, which was read once
  // at the top and is not refreshed by the UPDATE lines. A catalogue at 2 thus skips the blocks
  // for 1 and 2 and runs every later one in order.
  for (const auto& step : kCatalogueSteps) {
    const std::string version = std::to_string(step.version);
    script += "\n-- Version " + version + ": " + std::string(step.what) + "\n";
    script += "SELECT :qorn_version < " + version + " AS qorn_step \\gset\n\\if :qorn_step\n";
    if (!step.postgresql.empty()) script += std::string(step.postgresql) + ";\n";
    // This text gets no semicolon added, unlike the one above, so it must bring its own.
    // PostgresStepsForNewCatalogue leaves it out.
    if (!step.postgresql_upgrade.empty()) script += std::string(step.postgresql_upgrade) + "\n";
    script += "UPDATE schemaversion SET version = " + version + ";\n\\endif\n";
  }
  return script;
}

// The copy cuts this text at every semicolon and drops what follows two hyphens on a line
// (StatementsOf in copy_sides.cpp), so a step's postgresql text must not hold either inside a
// literal or a function body.
std::string PostgresStepsForNewCatalogue() {
  std::string sql;
  for (const auto& step : kCatalogueSteps)
    if (!step.postgresql.empty()) sql += std::string(step.postgresql) + ";\n";
  sql +=
      "CREATE TABLE schemaversion (version integer NOT NULL);\n"
      "INSERT INTO schemaversion VALUES (" +
      std::to_string(kCatalogueVersion) +
      ");\n"
      "GRANT SELECT ON schemaversion TO PUBLIC;\n";
  return sql;
}

}  // namespace qorn_db
