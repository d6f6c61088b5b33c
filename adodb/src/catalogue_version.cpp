// Reading the recorded schema version: each backend's row knows where its
// catalogues keep it (SQLite in user_version, a server catalogue in the
// one-row table schemaversion, which a catalogue made elsewhere does not have).
#include "catalogue_version.h"

#include <string>

namespace adodb::detail {
namespace {

std::int64_t FirstNumber(const QueryResult& result) {
  if (result.rows == 0 || result.cells.empty() || result.cells[0].IsNull()) return 0;
  const Value& cell = result.cells[0];
  if (cell.kind() == Value::Kind::Text) return std::stoll(cell.AsText());
  return cell.kind() == Value::Kind::Real ? static_cast<std::int64_t>(cell.AsReal())
                                          : cell.AsInteger();
}

}  // namespace

// A session appends to the result it is given: each statement gets its own.
std::int64_t NumberFrom(Session& session, std::string_view statement) {
  QueryResult result;
  session.Query(statement, {}, result);
  return FirstNumber(result);
}

std::int64_t VersionFromTable(Session& session, UnaskedTable unasked) {
  constexpr std::string_view has_table =
      "SELECT CASE WHEN to_regclass('schemaversion') IS NULL THEN 0 ELSE 1 END";
  try {
    if (NumberFrom(session, has_table) == 0) return 0;
  } catch (const Error&) {
    if (unasked == UnaskedTable::Fails) throw;
    return 0;
  }
  return NumberFrom(session, "SELECT max(version) FROM schemaversion");
}

std::int64_t RefuseUnknownCatalogueVersion(Session& session, const Backend& backend,
                                           std::int64_t newest) {
  const std::int64_t version = backend.read_version(session);
  if (version >= 0 && version <= newest) return version;
  if (version < 0)
    throw Error("the catalogue has schema version " + std::to_string(version) +
                ", which no Qorn archive program makes");
  throw Error("the catalogue has schema version " + std::to_string(version) +
              ", newer than this program knows (" + std::to_string(newest) +
              "); install the Qorn archive that made it");
}

}  // namespace adodb::detail
