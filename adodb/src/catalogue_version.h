// The schema version a catalogue records, read once per new physical
// connection: a catalogue of a version above the current one was made by a
// newer program and is refused, since this client cannot know what its
// tables mean now. A catalogue that records no version (version 0: made
// before versions were recorded, or elsewhere) is served as it is.
#pragma once

#include "names_file.h"
#include "session.h"

namespace adodb::detail {

// Throws adodb::Error naming the catalogue's version and the newest this
// client knows when the catalogue behind SESSION is newer (or records a
// negative version, which nothing makes).
void RefuseUnknownCatalogueVersion(Session& session, Location::Kind kind);

}  // namespace adodb::detail
