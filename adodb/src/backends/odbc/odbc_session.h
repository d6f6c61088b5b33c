// The ODBC backend's connect: `connection_string` comes from the names file
// (an ODBC connection string without credentials); the client adds user and
// password as UID and PWD.
#pragma once

#include <memory>
#include <string>

#include "client_state.h"
#include "session.h"

namespace adodb::detail {

std::unique_ptr<Session> OpenOdbcSession(ClientState& client, const std::string& connection_string,
                                         const std::string& user, const std::string& password);

}  // namespace adodb::detail
