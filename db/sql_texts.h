// The SQL texts that create a catalogue, embedded at build time from
// db/schema/ and db/demo/, so that qornadmin and the test fixture stand alone
// and always carry the schema of the tree they were built from.
#pragma once

#include <string_view>

namespace qorn_sql {

extern const std::string_view kSqliteSchema;    // schema/sqlite.sql: the seven tables and konten
extern const std::string_view kPostgresSchema;  // schema/postgresql.sql: the seven tables
extern const std::string_view kPostgresGrants;  // schema/postgresql-grants.sql: grants to :"rolle"
extern const std::string_view
    kPostgresReadOnlyGrants;  // schema/postgresql-grants-read-only.sql: read-only grants
extern const std::string_view kSentinels;      // schema/sentinels.sql: the three rows numbered 100
extern const std::string_view kDemoCatalogue;  // demo/katalog.sql: the demo catalogue

}  // namespace qorn_sql
