// Idle connections, keyed by the whole connection setting, so that one page
// does not cost one connect and one password check. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session.h"

namespace adodb::detail {

// An idle connection for this setting that is still usable, or null.
std::unique_ptr<Session> TakeIdle(const std::string& setting);

// Keeps the connection for the next Open of the same setting, unless enough
// are idle already; the caller has checked that it is usable and holds no
// transaction.
void GiveBack(const std::string& setting, std::unique_ptr<Session> session) noexcept;

// What the pool has done so far in this process: every physical connect costs
// one password check, so tests read from it whether a second Open reused one.
struct PoolStatistics {
  std::uint64_t connects = 0;         // physical connections attempted
  std::uint64_t reuses = 0;           // Opens served from the idle connections
  std::uint64_t password_hashes = 0;  // slow password hashes verified (SQLite logins)
};
PoolStatistics Statistics();
void CountConnect();
void CountPasswordHash();

// Closes every idle connection (tests start from an empty pool with it).
void CloseIdleConnections();

}  // namespace adodb::detail
