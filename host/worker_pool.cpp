// The extension worker threads and their bounded queue.
#include "host/worker_pool.h"

#include <algorithm>
#include <thread>

namespace isapihost {
namespace {

// How long a thread that finished a call looks for the next one before it
// sleeps: longer than the gap between calls under load, short enough that an
// idle host costs nothing.
constexpr std::chrono::microseconds spin_time{200};

// Threads looking at once: one for every eight processors, at least one; the
// others sleep at once. A looking thread holds a processor the network
// threads and the running calls could use, and waking the thread that slept
// last is cheap, so a few lookers catch most calls and more of them cost more
// than they save (measured on the person page).
std::size_t MaxSpinning(std::size_t threads) {
  std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::min(threads, std::max<std::size_t>(1, processors / 8));
}

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads, std::size_t queue_limit)
    : queue_limit_(queue_limit), max_spinning_(MaxSpinning(threads)), sleeper_of_thread_(threads) {
  sleepers_.reserve(threads);
  threads_.reserve(threads);
  for (Sleeper& self : sleeper_of_thread_) threads_.emplace_back([this, &self] { Run(self); });
}

WorkerPool::~WorkerPool() noexcept { Stop(); }

bool WorkerPool::TryPost(std::function<void()> job) {
  Sleeper* sleeper = nullptr;
  {
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    // A job waits only when every thread is busy; count it against the limit then.
    std::size_t idle_threads = threads_.size() > running_ ? threads_.size() - running_ : 0;
    if (queue_.size() >= idle_threads + queue_limit_) return false;
    queue_.push_back(std::move(job));
    queued_.store(queue_.size(), std::memory_order_release);
    // Each spinning thread takes one call before it could sleep.
    if (queue_.size() <= spinning_) return true;
    sleeper = TakeSleeper();
  }
  if (sleeper != nullptr) sleeper->wake.notify_one();
  return true;
}

WorkerPool::Sleeper* WorkerPool::TakeSleeper() {
  if (sleepers_.empty()) return nullptr;
  Sleeper* sleeper = sleepers_.back();
  sleepers_.pop_back();
  sleeper->woken = true;
  return sleeper;
}

void WorkerPool::Sleep(Sleeper& self, std::unique_lock<std::mutex>& guard) {
  self.woken = false;
  sleepers_.push_back(&self);
  self.wake.wait(guard, [&] { return self.woken || stopping_; });
  // Stopping wakes every sleeper at once; each takes itself off the stack.
  if (!self.woken) std::erase(sleepers_, &self);
}

bool WorkerPool::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock guard(lock_);
  return became_idle_.wait_until(guard, deadline,
                                 [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::DropQueued() noexcept {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    stopping_seen_ = true;
    dropped.swap(queue_);
    queued_ = 0;
    if (running_ == 0) became_idle_.notify_all();
  }
  // The jobs go outside the lock: they hold connections whose release takes other locks.
}

void WorkerPool::Stop() noexcept {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    stopping_seen_ = true;
    for (Sleeper* sleeper : sleepers_) sleeper->wake.notify_one();
  }
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

bool WorkerPool::SpinForWork(std::chrono::steady_clock::time_point until) const noexcept {
  do {
    for (int i = 0; i < 64; ++i) {
      if (queued_.load(std::memory_order_acquire) != 0 ||
          stopping_seen_.load(std::memory_order_relaxed))
        return true;
      CpuRelax();
    }
    // A busy machine gets its processor back between looks.
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void WorkerPool::Run(Sleeper& self) {
  std::unique_lock guard(lock_);
  for (;;) {
    if (queue_.empty() && !stopping_ && spinning_ < max_spinning_) {
      // Look for the next call a little while before sleeping; the queue is
      // read again under the lock, so a call posted meanwhile is never missed.
      // A call another thread took first means looking on, not sleeping.
      ++spinning_;
      auto until = std::chrono::steady_clock::now() + spin_time;
      while (queue_.empty() && !stopping_) {
        guard.unlock();
        bool seen = SpinForWork(until);
        // Whoever holds the lock is posting a call or taking one: look on
        // rather than sleep on the lock.
        while (seen && !guard.try_lock()) {
          CpuRelax();
          seen = SpinForWork(until);
        }
        if (!guard.owns_lock()) guard.lock();
        if (!seen) break;
      }
      --spinning_;
    }
    // A spinning thread may have taken the call this one was woken for.
    while (queue_.empty() && !stopping_) Sleep(self, guard);
    if (queue_.empty()) return;  // stopping and nothing left to do
    auto job = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_release);
    ++running_;
    guard.unlock();
    try {
      job();
    } catch (...) {
      // A job that fails to post its answer back loses that answer only; the
      // connection closes when its last reference goes.
    }
    job = nullptr;
    guard.lock();
    --running_;
    if (queue_.empty() && running_ == 0) became_idle_.notify_all();
  }
}

}  // namespace isapihost
