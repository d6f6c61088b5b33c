// The database client's settings as qornadmin takes them: from its own
// environment, as the site's extension takes them when no host hands it any.
// The names file is the one QORN_DATASOURCES names when a name is looked up;
// the lifetime of server connections is QORN_PG_CONNECTION_LIFETIME_SECONDS.
#pragma once

#include "adodb/adodb.h"

namespace qorn_db {

// Raises adodb::Error naming QORN_PG_CONNECTION_LIFETIME_SECONDS when it is
// set to anything but a whole number of seconds from 1 to ten years; asked
// by the sides of a copy that connect to a server, so that a wrong value
// refuses them as it stops the extension's load.
adodb::ClientSettings ServerClientSettings();

}  // namespace qorn_db
