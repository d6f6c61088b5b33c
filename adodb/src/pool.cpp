// Idle connections, keyed by the whole connection setting, so that one page
// does not cost one connect and one password check. The most recently
// returned connection is handed out first; connections idle for too long are
// closed on the next visit to the pool.
#include "pool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace adodb::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Idle connections kept per setting: at least as many as the worker threads
// that serve one site at once (the host runs 16 by default), or every request
// beyond them connects anew; more than that is waste, and a connection beyond
// it is closed.
constexpr std::size_t max_idle_per_setting = 32;

// A connection idle this long is closed rather than reused: the server may
// have dropped it meanwhile, and an unused connection only holds resources.
constexpr auto idle_timeout = std::chrono::seconds(60);

// How often a visit also sweeps the connections of the other settings.
constexpr auto sweep_interval = std::chrono::seconds(10);

struct Idle {
  std::unique_ptr<Session> session;
  Clock::time_point since;
};

class Pool {
 public:
  std::unique_ptr<Session> Take(const std::string& setting) {
    std::vector<std::unique_ptr<Session>> stale;
    std::unique_ptr<Session> taken;
    const auto now = Clock::now();
    {
      std::lock_guard lock(idle_lock_);
      auto found = idle_.find(setting);
      if (found == idle_.end()) return nullptr;
      auto& list = found->second;
      while (!list.empty()) {
        Idle last = std::move(list.back());
        list.pop_back();
        if (now - last.since < idle_timeout) {
          taken = std::move(last.session);
          break;
        }
        stale.push_back(std::move(last.session));
      }
      if (list.empty()) idle_.erase(found);
    }
    // Checked outside the lock: it asks the operating system about the socket,
    // or the catalogue whether the account is still the one that logged in.
    if (taken != nullptr && !(taken->IsUsable() && taken->IsLoginCurrent())) stale.push_back(std::move(taken));
    if (taken != nullptr) reuses_.fetch_add(1, std::memory_order_relaxed);
    return taken;
  }

  void Give(const std::string& setting, std::unique_ptr<Session> session) {
    std::vector<std::unique_ptr<Session>> closing;  // closed after the lock is released
    const auto now = Clock::now();
    {
      std::lock_guard lock(idle_lock_);
      auto& list = idle_[setting];
      if (list.size() < max_idle_per_setting) {
        list.push_back(Idle{std::move(session), now});
      } else {
        closing.push_back(std::move(session));
      }
      if (now - last_sweep_ >= sweep_interval) {
        last_sweep_ = now;
        for (auto it = idle_.begin(); it != idle_.end();) {
          auto& entries = it->second;
          while (!entries.empty() && now - entries.front().since >= idle_timeout) {
            closing.push_back(std::move(entries.front().session));
            entries.erase(entries.begin());
          }
          it = entries.empty() ? idle_.erase(it) : std::next(it);
        }
      }
    }
  }

  void CloseAll() {
    std::unordered_map<std::string, std::vector<Idle>> closing;
    {
      std::lock_guard lock(idle_lock_);
      closing.swap(idle_);
    }
  }

  std::atomic<std::uint64_t> connects_{0};
  std::atomic<std::uint64_t> reuses_{0};
  std::atomic<std::uint64_t> password_hashes_{0};

 private:
  std::mutex idle_lock_;  // guards idle_ and last_sweep_
  std::unordered_map<std::string, std::vector<Idle>> idle_;  // oldest first
  Clock::time_point last_sweep_ = Clock::now();
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

std::unique_ptr<Session> TakeIdle(const std::string& setting) { return ThePool().Take(setting); }

void GiveBack(const std::string& setting, std::unique_ptr<Session> session) noexcept {
  try {
    ThePool().Give(setting, std::move(session));
  } catch (...) {
    // Out of memory: the connection is closed instead of kept; nothing is lost.
  }
}

PoolStatistics Statistics() {
  return PoolStatistics{ThePool().connects_.load(), ThePool().reuses_.load(),
                        ThePool().password_hashes_.load()};
}

void CountPasswordHash() { ThePool().password_hashes_.fetch_add(1, std::memory_order_relaxed); }

void CountConnect() { ThePool().connects_.fetch_add(1, std::memory_order_relaxed); }

void CloseIdleConnections() { ThePool().CloseAll(); }

}  // namespace adodb::detail
