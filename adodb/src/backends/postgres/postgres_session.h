// The PostgreSQL backend's connect: `uri` comes from the names file; user and
// password are passed beside it as connection parameters of their own, never
// pasted into it, and nothing of the login is taken from libpq's environment
// or files (postgres_location.h).
#pragma once

#include <memory>
#include <string>

#include "client_state.h"
#include "session.h"

namespace adodb::detail {

std::unique_ptr<Session> OpenPostgresSession(ClientState& client, const std::string& uri,
                                             const std::string& user, const std::string& password);

}  // namespace adodb::detail
