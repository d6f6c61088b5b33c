// The versions of the catalogue's schema and the steps that lead from one to
// the next. A catalogue records its version: a SQLite file in its
// user_version, a PostgreSQL database in the one-row table schemaversion.
// Version 0 is a catalogue that records none: one made before versions were
// recorded (its tables are those of sqlite.sql and postgresql.sql), or one
// made elsewhere. It is served as it is; qornadmin upgrade brings it forward.
//
// sqlite.sql and postgresql.sql stay the tables of version 0. A new catalogue
// is made from them and then brought through every step below, so a new
// catalogue and an upgraded old one are the same. A change to the schema is
// one more row at the end: the next number, what it does, and its statements
// for each backend (empty where a backend has nothing to change). The
// current version is the last row's; nothing else names it.
//
// The database client refuses a catalogue of a version above the current
// one: a newer program made it, and this one cannot know what it means.
#pragma once

#include <iterator>
#include <string_view>

namespace qorn_schema {

struct CatalogueStep {
  int version;                  // the version this step leads to
  std::string_view what;        // for the person running the upgrade
  std::string_view sqlite;      // statements separated by ';', run in the upgrade's transaction
  std::string_view postgresql;  // the same on PostgreSQL
  // psql commands that only the upgrade of an existing PostgreSQL catalogue
  // runs after the step (grants to the login roles it has already); a new
  // catalogue's roles get theirs from postgresql-grants*.sql.
  std::string_view postgresql_upgrade = {};
};

// one aligned row per step, its SQL in plain view:

// clang-format off
inline constexpr CatalogueStep kCatalogueSteps[] = {
    // version  what                                      SQLite  PostgreSQL  (PostgreSQL upgrade)
    {1,         "the catalogue records its schema version", "",     ""},
    // nur_lesen = 1: the login reads only, and no statement of its
    // connections can write. PostgreSQL logins are roles with their grants.
    {2,         "logins may be read-only (konten.nur_lesen)",
                "ALTER TABLE konten ADD COLUMN nur_lesen INTEGER NOT NULL DEFAULT 0 CHECK (nur_lesen IN (0, 1))",
                ""},
    // The change history: one row per changed column of a saved record,
    // written in the save's transaction (kHistoryVersion). zeit is UTC as
    // 'YYYY-MM-DD HH:MM:SS'; art the record's table; alt and neu the values as
    // text, NULL for none. Login roles may add rows and never change or remove
    // one: on PostgreSQL the roles that may write persons get INSERT, the
    // others SELECT; on SQLite every account that writes may add rows.
    {3,         "a change history of the saves (aenderungen)",
                "CREATE TABLE IF NOT EXISTS aenderungen (nr INTEGER PRIMARY KEY, zeit TEXT NOT NULL, nutzer TEXT NOT NULL, "
                "art TEXT NOT NULL, nummer INTEGER NOT NULL, spalte TEXT NOT NULL, alt TEXT, neu TEXT) STRICT;"
                "CREATE INDEX IF NOT EXISTS aenderungen_eintrag ON aenderungen (art, nummer)",
                "CREATE TABLE IF NOT EXISTS aenderungen (nr bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                "zeit text NOT NULL, nutzer text NOT NULL, art text NOT NULL, nummer numeric(10) NOT NULL, "
                "spalte text NOT NULL, alt text, neu text);"
                "CREATE INDEX IF NOT EXISTS aenderungen_eintrag ON aenderungen (art, nummer)",
                // the roles an upgraded catalogue has already get their rights to it:
                "SELECT format('GRANT SELECT%s ON aenderungen TO %I', CASE WHEN has_table_privilege(oid, 'personen', 'INSERT') "
                "THEN ', INSERT' ELSE '' END, rolname) FROM pg_roles "
                "WHERE rolname <> current_user AND left(rolname, 3) <> 'pg_' AND has_table_privilege(oid, 'personen', 'SELECT') \\gexec"},
};
// clang-format on

inline constexpr int kCatalogueVersion = kCatalogueSteps[std::size(kCatalogueSteps) - 1].version;

// The first version whose catalogues keep the change history (aenderungen):
// the site writes it only into a catalogue that records this one or later.
inline constexpr int kHistoryVersion = 3;

// Steps are numbered 1, 2, 3, ... in order, so step N leads from N-1 to N.
constexpr bool StepsAreNumberedInOrder() {
  for (std::size_t i = 0; i < std::size(kCatalogueSteps); ++i)
    if (kCatalogueSteps[i].version != static_cast<int>(i) + 1) return false;
  return true;
}
static_assert(StepsAreNumberedInOrder(), "catalogue steps must be numbered 1, 2, 3, ... in order");

}  // namespace qorn_schema
