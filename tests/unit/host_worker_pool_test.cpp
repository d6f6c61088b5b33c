// The host's worker pool (host/worker_pool.h) with real threads: every job
// posted runs, the queue refuses past its limit only while every thread is
// busy, and shutdown drops or finishes what waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>

#include "host/worker_pool.h"

namespace {

using isapihost::WorkerPool;
using Clock = std::chrono::steady_clock;

// Generous: the jobs take no time; only a broken pool runs into it.
constexpr std::chrono::seconds idle_deadline{30};

// A job that holds its thread until released, and says when it started.
struct Blocker {
  std::latch started{1};
  std::latch release{1};
  std::atomic<int>* ran = nullptr;
  auto Job() {
    return [this] {
      started.count_down();
      release.wait();
      ++*ran;
    };
  }
};

// Holds the pool's one thread with BLOCKER and queues QUEUED jobs behind it.
void HoldTheThread(WorkerPool& pool, Blocker& blocker, std::atomic<int>& ran, int queued) {
  blocker.ran = &ran;
  ASSERT_TRUE(pool.TryPost(blocker.Job()));
  blocker.started.wait();
  for (int i = 0; i < queued; ++i) ASSERT_TRUE(pool.TryPost([&ran] { ++ran; }));
}

TEST(HostWorkerPool, RunsEveryJobPostedAndIsIdleAfter) {
  std::atomic<int> ran{0};
  WorkerPool pool(4, 64);
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(pool.TryPost([&ran] { ++ran; }));
  EXPECT_TRUE(pool.WaitIdle(Clock::now() + idle_deadline));
  EXPECT_EQ(ran, 64);
}

TEST(HostWorkerPool, QueuesOnlyTheLimitWhileEveryThreadIsBusy) {
  const struct {
    std::size_t threads;
    std::size_t queue_limit;
  } cases[] = {{1, 0}, {1, 2}, {3, 1}};
  for (const auto& c : cases) {
    std::atomic<int> ran{0};
    WorkerPool pool(c.threads, c.queue_limit);
    std::vector<std::unique_ptr<Blocker>> blockers;
    for (std::size_t i = 0; i < c.threads; ++i) {
      blockers.push_back(std::make_unique<Blocker>());
      blockers.back()->ran = &ran;
      ASSERT_TRUE(pool.TryPost(blockers.back()->Job()));
      blockers.back()->started.wait();
    }
    for (std::size_t i = 0; i < c.queue_limit; ++i)
      EXPECT_TRUE(pool.TryPost([&ran] { ++ran; })) << c.threads;
    EXPECT_FALSE(pool.TryPost([&ran] { ++ran; }))
        << c.threads << " threads, queue " << c.queue_limit;
    for (auto& blocker : blockers) blocker->release.count_down();
    EXPECT_TRUE(pool.WaitIdle(Clock::now() + idle_deadline));
    EXPECT_EQ(ran, static_cast<int>(c.threads + c.queue_limit));
  }
}

TEST(HostWorkerPool, WaitIdleGivesUpAtItsDeadlineWhileAJobRuns) {
  std::atomic<int> ran{0};
  WorkerPool pool(1, 1);
  Blocker blocker;
  HoldTheThread(pool, blocker, ran, 0);
  EXPECT_FALSE(pool.WaitIdle(Clock::now() + std::chrono::milliseconds(20)));
  blocker.release.count_down();
  EXPECT_TRUE(pool.WaitIdle(Clock::now() + idle_deadline));
}

TEST(HostWorkerPool, DropQueuedForgetsTheWaitingJobsAndRefusesNewOnes) {
  std::atomic<int> ran{0};
  WorkerPool pool(1, 4);
  Blocker blocker;
  HoldTheThread(pool, blocker, ran, 3);
  pool.DropQueued();
  EXPECT_FALSE(pool.TryPost([&ran] { ++ran; }));
  blocker.release.count_down();
  EXPECT_TRUE(pool.WaitIdle(Clock::now() + idle_deadline));
  EXPECT_EQ(ran, 1);
}

TEST(HostWorkerPool, StopFinishesTheQueuedJobsThenRefusesNewOnes) {
  std::atomic<int> ran{0};
  WorkerPool pool(1, 4);
  Blocker blocker;
  HoldTheThread(pool, blocker, ran, 3);
  blocker.release.count_down();
  pool.Stop();
  EXPECT_EQ(ran, 4);
  EXPECT_FALSE(pool.TryPost([&ran] { ++ran; }));
}

}  // namespace
