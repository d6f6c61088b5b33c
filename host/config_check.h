// isapihost --check-config, the look before a start (the service runs it
// first): everything that would stop the host from starting or serving as
// configured, found without listening or serving. The options and the config
// file as parsed, the site folder, the access log, and each extension with
// its own settings and the names file, loaded but not started. Every problem
// is one line naming its file and line, or the option or variable, and what
// is wrong; never a value that may be secret.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"

namespace isapihost {

// The problems of PARSED, in the order above; empty when the host would start.
// The extensions read their settings from this process's environment, which
// must hold what the host passes them (QORN_DATASOURCES, QORN_LOGIN_SCOPE).
std::vector<std::string> CheckConfig(const ParseResult& parsed);

}  // namespace isapihost
