// One limit on memory that many connections draw from at once (request bodies
// being received, extension answers waiting for their client), and a share of
// it that gives its bytes back when it goes. Taking never waits: a request
// that finds the budget spent is refused (503) rather than queued.
#pragma once

#include <atomic>
#include <cstddef>

namespace isapihost {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Takes BYTES unless that would pass the limit; false then, nothing taken.
  bool TryTake(std::size_t bytes) noexcept {
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
      if (bytes > limit_ || used > limit_ - bytes) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
  }
  void Give(std::size_t bytes) noexcept { used_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::size_t used() const noexcept { return used_.load(std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// Bytes one request holds of a budget; all given back on Reset and when it goes.
class BudgetShare {
 public:
  BudgetShare() = default;
  explicit BudgetShare(MemoryBudget& budget) : budget_(&budget) {}
  ~BudgetShare() noexcept { Reset(); }
  BudgetShare(BudgetShare&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
    other.bytes_ = 0;
  }
  BudgetShare& operator=(BudgetShare&& other) noexcept {
    if (this != &other) {
      Reset();
      budget_ = other.budget_;
      bytes_ = other.bytes_;
      other.bytes_ = 0;
    }
    return *this;
  }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

  // Takes BYTES more; false when the budget is spent (the share stays as it was).
  bool Grow(std::size_t bytes) noexcept {
    if (budget_ == nullptr || !budget_->TryTake(bytes)) return false;
    bytes_ += bytes;
    return true;
  }
  void Reset() noexcept {
    if (budget_ != nullptr && bytes_ > 0) budget_->Give(bytes_);
    bytes_ = 0;
  }
  std::size_t bytes() const noexcept { return bytes_; }

 private:
  MemoryBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace isapihost
