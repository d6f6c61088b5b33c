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

// What a server catalogue is asked: whether it has the one-row table
// schemaversion (1 or 0), and the version that table records.
inline constexpr std::string_view has_version_table =
    "SELECT CASE WHEN to_regclass('schemaversion') IS NULL THEN 0 ELSE 1 END";
inline constexpr std::string_view recorded_version = "SELECT max(version) FROM schemaversion";

// Throws adodb::Error naming the catalogue's version and NEWEST, the newest
// the program knows (the catalogue's schema hands it to the Client), when the
// catalogue behind SESSION is newer (or records a negative version, which
// nothing makes).
void RefuseUnknownCatalogueVersion(Session& session, const Backend& backend, std::int64_t newest);

}  // namespace adodb::detail
