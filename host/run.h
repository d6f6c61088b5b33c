// What the executable runs once it has read its options (main.cpp): the host
// itself, or the check of its configuration. Both answer the exit code and
// write what they say on stderr; both may throw std::exception, which the
// caller reports and answers with a failure.
#pragma once

#include "host/options.h"

namespace isapihost {

// Serves until SIGTERM or SIGINT, then lets requests in flight finish,
// unloads the extensions and answers 0.
int Serve(const Options& options);

// --check-config: every problem on stderr, then the verdict; 0 or 1.
int CheckConfiguration(const ParseResult& parsed);

}  // namespace isapihost
