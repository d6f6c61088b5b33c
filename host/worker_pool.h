// The bounded pool of threads that run extension calls, so that a blocking
// database page never holds up the network threads. A full queue refuses new
// work at once (the caller answers 503) instead of letting waits grow.
//
// Handing a call to a sleeping thread costs a wake-up through the kernel on
// both sides, which takes longer than a whole page without a database. So a
// thread that has just finished looks for the next call for a few
// microseconds before it sleeps, and a call that such a thread will take
// wakes nobody: under load, calls pass from thread to thread without a sleep.
//
// A call that must wake a thread wakes the one that went to sleep last. The
// threads a light load needs stay the same few, warm in the processor's
// caches, and the rest sleep on; a load that blocks (a database server's
// answers) reaches all of them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace isapihost {

class WorkerPool {
 public:
  WorkerPool(std::size_t threads, std::size_t queue_limit);
  ~WorkerPool() noexcept;  // finishes queued work, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job unless queue_limit jobs are already waiting; false then.
  bool TryPost(std::function<void()> job);

  // Waits until no job is queued or running, or until the deadline; true when idle.
  bool WaitIdle(std::chrono::steady_clock::time_point deadline);

  // Forgets the jobs not started yet (the shutdown deadline has passed).
  void DropQueued() noexcept;

  // Stops taking jobs, lets the queued ones finish and joins the threads.
  void Stop() noexcept;

 private:
  // What a thread sleeps on; it lives as long as the pool, so that it can be
  // notified after the lock is let go.
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;  // taken off the stack for a call
  };

  void Run(Sleeper& self);
  // Sleeps until a call is posted for this thread or the pool stops.
  void Sleep(Sleeper& self, std::unique_lock<std::mutex>& guard);
  // The thread that went to sleep last, woken for one call; false when none sleeps.
  Sleeper* TakeSleeper();

  // Looks for a queued call until UNTIL; true when one is there (or the pool stops).
  bool SpinForWork(std::chrono::steady_clock::time_point until) const noexcept;

  const std::size_t queue_limit_;
  const std::size_t max_spinning_;  // threads that may look for work at once
  std::mutex lock_;                 // guards queue_, sleepers_, running_, spinning_ and stopping_
  std::vector<Sleeper*> sleepers_;  // the last to sleep at the back
  std::condition_variable became_idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  std::size_t spinning_ = 0;  // threads that look at the queue again before they sleep
  bool stopping_ = false;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), for the spinning threads to watch
  std::atomic<bool> stopping_seen_{false};
  std::vector<Sleeper> sleeper_of_thread_;  // sized once, never moved
  std::vector<std::thread> threads_;
};

}  // namespace isapihost
