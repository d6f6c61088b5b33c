// Idle connections, keyed by the data source's names-file entry and the login,
// so that one page does not cost one connect and one password check. The most
// recently returned connection is handed out first; connections idle for too
// long are closed by the sweep that every visit to the pool may run, and when
// the pool is full the one idle longest makes room. Connections are closed
// after the lock is released.
#include "pool.h"

namespace adodb::detail {
namespace {

// Idle connections kept per key: at least as many as the worker threads
// that serve one site at once (the host runs 16 by default), or every request
// beyond them connects anew; more than that is waste, and a connection beyond
// it is closed.
constexpr std::size_t max_idle_per_key = 32;

// A connection idle this long is closed rather than reused: the server may
// have dropped it meanwhile, and an unused connection only holds resources.
constexpr auto idle_timeout = std::chrono::seconds(60);

// How often a visit also sweeps the connections of every key.
constexpr auto sweep_interval = std::chrono::seconds(10);

}  // namespace

Pool::Pool() : next_sweep_((last_sweep_ + sweep_interval).time_since_epoch().count()) {}

std::unique_ptr<Session> Pool::Take(const std::string& key, Clock::time_point now) {
  Closing closing;
  std::unique_ptr<Session> taken;
  {
    std::lock_guard lock(idle_lock_);
    SweepLocked(now, closing);
    auto found = idle_.find(key);
    if (found == idle_.end()) return nullptr;
    auto& list = found->second;
    while (!list.empty()) {
      Idle last = std::move(list.back());
      list.pop_back();
      --idle_count_;
      if (now - last.since < idle_timeout) {
        taken = std::move(last.session);
        break;
      }
      closing.push_back(std::move(last.session));
    }
    if (list.empty()) idle_.erase(found);
  }
  // Checked outside the lock: it asks the operating system about the socket,
  // or the catalogue whether the account is still the one that logged in.
  if (taken != nullptr && !(taken->IsUsable() && taken->IsLoginCurrent()))
    closing.push_back(std::move(taken));
  if (taken != nullptr) reuses_.fetch_add(1, std::memory_order_relaxed);
  return taken;
}

void Pool::Give(const std::string& key, std::unique_ptr<Session> session,
                Clock::time_point now) noexcept {
  try {
    Keep(key, std::move(session), now);
  } catch (...) {
    // Out of memory: the connection is closed instead of kept; nothing is lost.
  }
}

void Pool::Keep(const std::string& key, std::unique_ptr<Session> session, Clock::time_point now) {
  Closing closing;
  std::lock_guard lock(idle_lock_);
  SweepLocked(now, closing);
  auto& list = idle_[key];
  if (list.size() >= max_idle_per_key) {
    closing.push_back(std::move(session));
    return;
  }
  if (idle_count_ >= limit_) CloseLongestIdleLocked(closing);
  list.push_back(Idle{std::move(session), now});
  ++idle_count_;
}

void Pool::Sweep(Clock::time_point now) noexcept {
  // Most calls come between two sweeps and leave without taking the lock.
  if (now.time_since_epoch().count() < next_sweep_.load(std::memory_order_relaxed)) return;
  try {
    Closing closing;
    std::lock_guard lock(idle_lock_);
    SweepLocked(now, closing);
  } catch (...) {
    // Out of memory while closing: the next visit sweeps again.
  }
}

void Pool::Limit(std::size_t limit) {
  Closing closing;
  std::lock_guard lock(idle_lock_);
  limit_ = limit < 1 ? 1 : limit;
  while (idle_count_ > limit_) CloseLongestIdleLocked(closing);
}

std::size_t Pool::IdleCount() {
  std::lock_guard lock(idle_lock_);
  return idle_count_;
}

PoolStatistics Pool::Statistics() {
  return PoolStatistics{connects_.load(), reuses_.load(), password_hashes_.load(), IdleCount()};
}

void Pool::CloseAll() {
  std::unordered_map<std::string, std::vector<Idle>> closing;
  {
    std::lock_guard lock(idle_lock_);
    closing.swap(idle_);
    idle_count_ = 0;
    last_sweep_ =
        Clock::now() - sweep_interval;  // the next visit sweeps, whatever time a test gave before
    next_sweep_.store(0, std::memory_order_relaxed);
  }
}

// Every key's connections idle past the timeout, once per sweep interval.
void Pool::SweepLocked(Clock::time_point now, Closing& closing) {
  if (now - last_sweep_ < sweep_interval) return;
  last_sweep_ = now;
  next_sweep_.store((now + sweep_interval).time_since_epoch().count(), std::memory_order_relaxed);
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto& entries = it->second;
    std::size_t stale = 0;
    while (stale < entries.size() && now - entries[stale].since >= idle_timeout) {
      closing.push_back(std::move(entries[stale].session));
      ++stale;
    }
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(stale));
    idle_count_ -= stale;
    it = entries.empty() ? idle_.erase(it) : std::next(it);
  }
}

// The connection returned longest ago, whatever its key: the front of one
// key's list. A scan of the keys is enough: there are at most limit_ of them.
void Pool::CloseLongestIdleLocked(Closing& closing) {
  auto oldest = idle_.end();
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    if (!it->second.empty() &&
        (oldest == idle_.end() || it->second.front().since < oldest->second.front().since))
      oldest = it;
  }
  if (oldest == idle_.end()) return;
  auto& entries = oldest->second;
  closing.push_back(std::move(entries.front().session));
  entries.erase(entries.begin());
  --idle_count_;
  if (entries.empty()) idle_.erase(oldest);
}

}  // namespace adodb::detail
