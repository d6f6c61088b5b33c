// The SQLite backend's connect: `path` is an existing catalogue file; it is
// never created. The user and the password are UTF-8. With `verify_afresh`
// the password's slow hash is checked even when the client verified the
// same login against the same stored hash.
#pragma once

#include <memory>
#include <string>

#include "client_state.h"
#include "session.h"

namespace adodb::detail {

std::unique_ptr<Session> OpenSqliteSession(ClientState& client, const std::string& path,
                                           const std::string& user, const std::string& password,
                                           bool verify_afresh = false);

}  // namespace adodb::detail
