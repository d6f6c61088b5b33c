// The SQLite backend's administrator session: an existing catalogue file
// opened read-write without a login check, for the admin tools.
#pragma once

#include <memory>
#include <string>

#include "file_session.h"

namespace adodb::detail {

std::unique_ptr<FileSession> OpenSqliteFileSession(const std::string& path);

}  // namespace adodb::detail
