// Idle connections, keyed by the data source's names-file entry and the login,
// so that one page does not cost one connect and one password check. Bounded
// per key and in all (adodb::LimitPool), and swept of connections idle too
// long on every visit. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "session.h"

namespace adodb::detail {

using PoolClock = std::chrono::steady_clock;

// An idle connection for this key that is still usable, or null. Sweeps first.
std::unique_ptr<Session> TakeIdle(const std::string& key, PoolClock::time_point now = PoolClock::now());

// Keeps the connection for the next Open of the same key, unless enough are
// idle already for it; when the pool is full, the connection idle longest of
// any key is closed to make room. The caller has checked that it is usable
// and holds no transaction.
void GiveBack(const std::string& key, std::unique_ptr<Session> session,
              PoolClock::time_point now = PoolClock::now()) noexcept;

// Closes the connections idle too long, at most once per sweep interval
// whoever calls: every Open calls it, also one that then fails to connect,
// so a pool nobody hands anything back to is swept all the same.
void SweepIdle(PoolClock::time_point now = PoolClock::now()) noexcept;

// What the pool has done so far in this process: every physical connect costs
// one password check, so tests read from it whether a second Open reused one.
struct PoolStatistics {
  std::uint64_t connects = 0;         // physical connections attempted
  std::uint64_t reuses = 0;           // Opens served from the idle connections
  std::uint64_t password_hashes = 0;  // slow password hashes verified (SQLite logins)
  std::uint64_t idle = 0;             // connections idle in the pool now
};
PoolStatistics Statistics();
void CountConnect();
void CountPasswordHash();

// Closes every idle connection (tests start from an empty pool with it).
void CloseIdleConnections();

}  // namespace adodb::detail
