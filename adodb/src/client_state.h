// What an adodb::Client keeps between connections: the pool of idle
// connections, the memory of failed logins, the watch of the data sources and
// the names file, the logins verified on SQLite catalogues, and the newest
// catalogue version the program that made the client knows.
#pragma once

#include <cstdint>

#include "failure_memory.h"
#include "pool.h"
#include "source_watch.h"
#include "verified_logins.h"

namespace adodb::detail {

struct ClientState {
  explicit ClientState(std::int64_t newest) : newest_catalogue_version(newest) {}

  const std::int64_t newest_catalogue_version;
  Pool pool;
  FailureMemory failures;
  SourceWatch watch;
  VerifiedLogins verified_logins;
};

}  // namespace adodb::detail
