// The bounded pool of threads that run extension calls, so that a blocking
// database page never holds up the network threads. A full queue refuses new
// work at once (the caller answers 503) instead of letting waits grow.
#pragma once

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
  void Run();

  const std::size_t queue_limit_;
  std::mutex lock_;  // guards queue_, running_ and stopping_
  std::condition_variable work_ready_;
  std::condition_variable became_idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace isapihost
