// Reading the recorded schema version: SQLite keeps it in user_version, a
// PostgreSQL catalogue in the one-row table schemaversion, which a catalogue
// made elsewhere does not have.
#include "catalogue_version.h"

#include <string>
#include <string_view>

#include "catalogue_versions.h"

namespace adodb::detail {
namespace {

std::int64_t FirstNumber(const QueryResult& result) {
  if (result.rows == 0 || result.cells.empty() || result.cells[0].IsNull()) return 0;
  const Value& cell = result.cells[0];
  if (cell.kind() == Value::Kind::Text) return std::stoll(cell.AsText());
  return cell.kind() == Value::Kind::Real ? static_cast<std::int64_t>(cell.AsReal()) : cell.AsInteger();
}

// A session appends to the result it is given: each statement gets its own.
std::int64_t NumberFrom(Session& session, std::string_view statement) {
  QueryResult result;
  session.Query(statement, {}, result);
  return FirstNumber(result);
}

std::int64_t RecordedVersion(Session& session, Location::Kind kind) {
  if (kind == Location::Kind::Sqlite) return NumberFrom(session, "PRAGMA user_version");
  constexpr std::string_view has_table = "SELECT CASE WHEN to_regclass('schemaversion') IS NULL THEN 0 ELSE 1 END";
  if (kind == Location::Kind::Odbc) {
    // An ODBC data source on another server than PostgreSQL knows no
    // to_regclass: a catalogue made there records no version.
    try {
      if (NumberFrom(session, has_table) == 0) return 0;
    } catch (const Error&) {
      return 0;
    }
  } else if (NumberFrom(session, has_table) == 0) {
    return 0;
  }
  return NumberFrom(session, "SELECT max(version) FROM schemaversion");
}

}  // namespace

void RefuseUnknownCatalogueVersion(Session& session, Location::Kind kind) {
  const std::int64_t version = RecordedVersion(session, kind);
  if (version >= 0 && version <= qorn_schema::kCatalogueVersion) return;
  if (version < 0)
    throw Error("the catalogue has schema version " + std::to_string(version) + ", which no Qorn archive program makes");
  throw Error("the catalogue has schema version " + std::to_string(version) + ", newer than this program knows (" +
              std::to_string(qorn_schema::kCatalogueVersion) + "); install the Qorn archive that made it");
}

}  // namespace adodb::detail
