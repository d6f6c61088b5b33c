// What an adodb::Client keeps between connections: the pool of idle
// connections, the memory of failed logins, the watch of the data sources and
// the names file, the logins verified on SQLite catalogues, and the newest
// catalogue version the program that made the client knows, its names file and
// the lifetime of its server connections, as the program handed them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "connection_lifetime.h"
#include "failure_memory.h"
#include "pool.h"
#include "source_watch.h"
#include "verified_logins.h"

namespace adodb::detail {

struct ClientState {
  ClientState(std::int64_t newest, ClientSettings settings)
      : newest_catalogue_version(newest),
        names_file(std::move(settings.names_file)),
        connection_lifetime(settings.connection_lifetime) {}

  const std::int64_t newest_catalogue_version;
  // The names file every lookup reads (ClientSettings::names_file).
  const std::optional<std::string> names_file;
  // How long a server connection serves before its login is checked anew
  // (connection_lifetime.h).
  const std::chrono::seconds connection_lifetime;
  Pool pool;
  FailureMemory failures;
  SourceWatch watch;
  VerifiedLogins verified_logins;
};

}  // namespace adodb::detail
