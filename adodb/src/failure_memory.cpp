// The failure memory: a keyed digest (platform/crypto.h) of the setting with
// the time its failure is forgotten and the message it gave.
#include "failure_memory.h"

#include <cstring>
#include <stdexcept>

namespace adodb::detail {
namespace {

// How long a failed setting fails without a new try: long enough that a page
// reloaded in a loop costs nothing, short enough that a fixed account or a
// restarted server is used again almost at once.
constexpr auto failure_window = std::chrono::seconds(3);

// Settings remembered at most: each failed login adds one; past this, the
// one forgotten soonest makes room, so memory stays bounded.
constexpr std::size_t max_remembered = 1024;

}  // namespace

FailureMemory::FailureMemory() {
  try {
    platform::RandomBytes(key_);
  } catch (const std::runtime_error&) {
    std::memset(key_.data(), 0, key_.size());
  }
}

std::optional<std::string> FailureMemory::Find(std::string_view setting) {
  const Digest digest = DigestOf(setting);
  std::lock_guard lock(lock_);
  auto found = failures_.find(digest);
  if (found == failures_.end()) return std::nullopt;
  if (Clock::now() >= found->second.until) {
    failures_.erase(found);
    return std::nullopt;
  }
  return found->second.why;
}

void FailureMemory::Add(std::string_view setting, const std::string& why) {
  const Digest digest = DigestOf(setting);
  const auto now = Clock::now();
  std::lock_guard lock(lock_);
  if (failures_.size() >= max_remembered) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      it = now >= it->second.until ? failures_.erase(it) : std::next(it);
    }
  }
  if (failures_.size() >= max_remembered) {
    auto soonest = failures_.begin();
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (it->second.until < soonest->second.until) soonest = it;
    }
    failures_.erase(soonest);
  }
  failures_[digest] = Failure{now + failure_window, why};
}

// Nothing to hash while nothing is remembered, the common case.
void FailureMemory::Remove(std::string_view setting) {
  std::lock_guard lock(lock_);
  if (failures_.empty()) return;
  failures_.erase(DigestOf(setting));
}

void FailureMemory::Clear() {
  std::lock_guard lock(lock_);
  failures_.clear();
}

FailureMemory::Digest FailureMemory::DigestOf(std::string_view setting) const {
  Digest digest{};
  platform::KeyedDigest(key_, setting, digest);
  return digest;
}

}  // namespace adodb::detail
