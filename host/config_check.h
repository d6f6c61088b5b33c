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
// Each extension is handed the settings the options name, as at a start
// (extension_settings.h), and reads the rest from this process's environment.
std::vector<std::string> CheckConfig(const ParseResult& parsed);

}  // namespace isapihost
