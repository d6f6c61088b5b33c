// What an adodb::Client keeps between connections: the pool of idle
// connections, the memory of failed logins, the watch of the data sources and
// the names file, the logins verified on SQLite catalogues, and the newest
// catalogue version the program that made the client knows, and the lifetime
// of its server connections.
#pragma once

#include <cstdint>

#include "connection_lifetime.h"
#include "failure_memory.h"
#include "pool.h"
#include "source_watch.h"
#include "verified_logins.h"

namespace adodb::detail {

struct ClientState {
  explicit ClientState(std::int64_t newest)
      : newest_catalogue_version(newest), connection_lifetime(ConnectionLifetimeOfEnvironment()) {}

  const std::int64_t newest_catalogue_version;
  // How long a server connection serves before its login is checked anew
  // (connection_lifetime.h); a refused setting refuses every server connect.
  const Checked<std::chrono::seconds> connection_lifetime;
  Pool pool;
  FailureMemory failures;
  SourceWatch watch;
  VerifiedLogins verified_logins;
};

}  // namespace adodb::detail
