// The extension worker threads and their bounded queue.
#include "host/worker_pool.h"

namespace isapihost {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queue_limit) : queue_limit_(queue_limit) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() noexcept { Stop(); }

bool WorkerPool::TryPost(std::function<void()> job) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    // A job waits only when every thread is busy; count it against the limit then.
    std::size_t idle_threads = threads_.size() > running_ ? threads_.size() - running_ : 0;
    if (queue_.size() >= idle_threads + queue_limit_) return false;
    queue_.push_back(std::move(job));
  }
  work_ready_.notify_one();
  return true;
}

bool WorkerPool::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock guard(lock_);
  return became_idle_.wait_until(guard, deadline, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::DropQueued() noexcept {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    dropped.swap(queue_);
    if (running_ == 0) became_idle_.notify_all();
  }
  // The jobs go outside the lock: they hold connections whose release takes other locks.
}

void WorkerPool::Stop() noexcept {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

void WorkerPool::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    work_ready_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping and nothing left to do
    auto job = std::move(queue_.front());
    queue_.pop_front();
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
