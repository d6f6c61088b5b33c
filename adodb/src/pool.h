// Idle connections, keyed by the data source's names-file entry and the login,
// so that one page does not cost one connect and one password check. Bounded
// per key and in all (Client::LimitPool), and swept of connections idle too
// long on every visit. Thread-safe. One per adodb::Client.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "adodb/adodb.h"
#include "brief_lock.h"
#include "session.h"

namespace adodb::detail {

using PoolClock = std::chrono::steady_clock;

// What the pool has done so far: every physical connect costs one password
// check, so tests read from it whether a second Open reused one.
struct PoolStatistics {
  std::uint64_t connects = 0;         // physical connections attempted
  std::uint64_t reuses = 0;           // Opens served from the idle connections
  std::uint64_t password_hashes = 0;  // slow password hashes verified (SQLite logins)
  std::uint64_t idle = 0;             // connections idle in the pool now
};

class Pool {
 public:
  using Clock = PoolClock;

  Pool();

  // An idle connection for this key that is still usable, or null. Sweeps first.
  std::unique_ptr<Session> Take(const std::string& key, Clock::time_point now = Clock::now());

  // Keeps the connection for the next Open of the same key, unless enough are
  // idle already for it; when the pool is full, the connection idle longest of
  // any key is closed to make room. The caller has checked that it is usable
  // and holds no transaction.
  void Give(const std::string& key, std::unique_ptr<Session> session,
            Clock::time_point now = Clock::now()) noexcept;

  // Closes the connections idle too long, at most once per sweep interval
  // whoever calls: every Open calls it, also one that then fails to connect,
  // so a pool nobody hands anything back to is swept all the same.
  void Sweep(Clock::time_point now = Clock::now()) noexcept;

  void Limit(std::size_t limit);  // at least 1

  PoolStatistics Statistics();
  void CountConnect() { connects_.fetch_add(1, std::memory_order_relaxed); }
  void CountPasswordHash() { password_hashes_.fetch_add(1, std::memory_order_relaxed); }

  // Closes every idle connection (tests start from an empty pool with it).
  void CloseAll();

 private:
  struct Idle {
    std::unique_ptr<Session> session;
    Clock::time_point since;
  };
  using Closing =
      std::vector<std::unique_ptr<Session>>;  // closed by its destructor, after the lock

  void Keep(const std::string& key, std::unique_ptr<Session> session, Clock::time_point now);
  std::size_t IdleCount();
  void SweepLocked(Clock::time_point now, Closing& closing);
  void CloseLongestIdleLocked(Closing& closing);

  std::atomic<std::uint64_t> connects_{0};
  std::atomic<std::uint64_t> reuses_{0};
  std::atomic<std::uint64_t> password_hashes_{0};
  BriefLock idle_lock_;  // guards idle_, idle_count_, limit_ and last_sweep_
  std::unordered_map<std::string, std::vector<Idle>> idle_;  // oldest first
  std::size_t idle_count_ = 0;              // connections in idle_, all keys together
  std::size_t limit_ = default_pool_limit;  // Limit
  Clock::time_point last_sweep_ = Clock::now();
  // last_sweep_ + sweep_interval, read without the lock
  std::atomic<Clock::rep> next_sweep_;
};

}  // namespace adodb::detail
