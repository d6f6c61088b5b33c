// What the exports share and nothing else reaches: the one Site of the loaded
// library, and the hand-over of the health report to the host.
#pragma once

#include "site.h"

namespace qornisapi {

// The Site GetExtensionVersion made; null before it, and after a refused load.
Site* LoadedSite();

// Where the host has kTakeDatabaseContact (isapi/isapi.h), gives it the
// function that tells how the last database contact ended; called once, by
// GetExtensionVersion (database_contact.cpp).
void HandDatabaseContactToTheHost();

}  // namespace qornisapi
