// The qornadmin commands that keep a SQLite catalogue safe over time: backup,
// restore and upgrade (of the schema version). Each takes the arguments after
// its name, prints what it did and returns the exit status; failures throw
// CatalogueFailure or, for a wrong command line, qorn_admin::UsageError.
#pragma once

#include "command_arguments.h"

namespace qorn_admin {

int Backup(Arguments args);
int Restore(Arguments args);
int Upgrade(Arguments args);

}  // namespace qorn_admin
