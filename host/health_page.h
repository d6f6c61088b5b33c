// The health page at /healthz, for a monitor or a load balancer: that the
// host serves, and for each extension that reports it, whether its last
// contact with the database worked. An extension reports it over the health
// channel of isapi/isapi.h: while it is being loaded it hands the host's
// kTakeDatabaseContact a function that answers one of the kDatabaseContact
// codes. 200
// when nothing failed, 503 when an extension's last database contact failed.
// The page names no data source, user or location. It only reads how the
// last contact ended; while one failed, database_probe.h has the extension
// try again every few seconds, so the page turns 200 without a request.
#pragma once

#include <string>
#include <string_view>

#include "host/server_state.h"

namespace isapihost {

struct Health {
  unsigned status = 200;
  std::string text;  // plain text, one line per fact
};

Health CheckHealth(const ServerState& state);

// While it lives, a report handed over goes to EXTENSION. Extensions are
// loaded one after the other before the first connection.
class ExtensionBeingLoaded {
 public:
  explicit ExtensionBeingLoaded(LoadedExtension& extension) noexcept;
  ~ExtensionBeingLoaded() noexcept;
  ExtensionBeingLoaded(const ExtensionBeingLoaded&) = delete;
  ExtensionBeingLoaded& operator=(const ExtensionBeingLoaded&) = delete;
};

}  // namespace isapihost
