// The schema version a catalogue records, read once per new physical
// connection through its backend's reader: a catalogue of a version above the
// current one was made by a newer program and is refused, since this client
// cannot know what its tables mean now. A catalogue that records no version
// (version 0: made before versions were recorded, or elsewhere) is served as
// it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "backends.h"
#include "session.h"

namespace adodb::detail {

// The number in the first cell of what STATEMENT reads; 0 for none or NULL.
std::int64_t NumberFrom(Session& session, std::string_view statement);

// Whether a server that cannot be asked if the catalogue has the table
// schemaversion (it knows no to_regclass: not PostgreSQL) records none.
enum class UnaskedTable { Fails, RecordsNone };

// The version a server catalogue records in its one-row table schemaversion;
// 0 when it has no such table.
std::int64_t VersionFromTable(Session& session, UnaskedTable unasked);

// The version the catalogue behind SESSION records. Throws adodb::Error
// naming the catalogue's version and NEWEST, the newest the program knows
// (the catalogue's schema hands it to the Client), when it is newer (or
// records a negative version, which nothing makes).
std::int64_t RefuseUnknownCatalogueVersion(Session& session, const Backend& backend,
                                           std::int64_t newest);

}  // namespace adodb::detail
