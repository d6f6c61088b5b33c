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
};

// one aligned row per step, its SQL in plain view:

// clang-format off
inline constexpr CatalogueStep kCatalogueSteps[] = {
    // version  what                                      SQLite  PostgreSQL
    {1,         "the catalogue records its schema version", "",     ""},
    // nur_lesen = 1: the login reads only, and no statement of its
    // connections can write. PostgreSQL logins are roles with their grants.
    {2,         "logins may be read-only (konten.nur_lesen)",
                "ALTER TABLE konten ADD COLUMN nur_lesen INTEGER NOT NULL DEFAULT 0 CHECK (nur_lesen IN (0, 1))",
                ""},
};
// clang-format on

inline constexpr int kCatalogueVersion = kCatalogueSteps[std::size(kCatalogueSteps) - 1].version;

// Steps are numbered 1, 2, 3, ... in order, so step N leads from N-1 to N.
constexpr bool StepsAreNumberedInOrder() {
  for (std::size_t i = 0; i < std::size(kCatalogueSteps); ++i)
    if (kCatalogueSteps[i].version != static_cast<int>(i) + 1) return false;
  return true;
}
static_assert(StepsAreNumberedInOrder(), "catalogue steps must be numbered 1, 2, 3, ... in order");

}  // namespace qorn_schema
