// A mutex for critical sections of a few hundred nanoseconds that many threads
// take at once, such as the pool's hand-out and hand-back of a connection on
// every page. A thread that finds it held tries again for a short while
// before it sleeps, since the holder is about to let go: sleeping and being
// woken costs two system calls and a context switch, many times the wait.
#pragma once

#include <mutex>

namespace adodb::detail {

class BriefLock {
 public:
  void lock() noexcept {
    for (int tries = 0; tries < spin_tries; ++tries) {
      if (lock_.try_lock()) return;
      Pause();
    }
    lock_.lock();
  }
  bool try_lock() noexcept { return lock_.try_lock(); }
  void unlock() noexcept { lock_.unlock(); }

 private:
  // Tries before sleeping: a few microseconds in all, longer than the
  // sections this lock guards, shorter than a sleep and a wake-up. A holder
  // that was preempted is waited for asleep, as with a plain mutex.
  static constexpr int spin_tries = 100;

  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();  // tells the processor this is a spin, easing its neighbour
#endif
  }

  std::mutex lock_;
};

}  // namespace adodb::detail
