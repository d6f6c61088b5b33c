// The failed-login record: a keyed digest per client address with the
// start of its window and the failures in it, bounded in size.
#include "operationen/anmeldung/fehlversuche.h"
#include "operationen/anmeldung/anmeldeprotokoll.h"
#include "operationen/anmeldung/geheimer_digest.h"

#include <tuple>

#include <array>
#include <map>
#include <mutex>
#include <stdexcept>

namespace operationen {
namespace {

using Clock = FailedLogins::Clock;
using Digest = std::array<unsigned char, 16>;

// Addresses kept at most. Past it, addresses whose window ended go first,
// then the one whose window began longest ago: memory stays bounded even
// when many addresses fail at once.
constexpr std::size_t kMaxAddresses = 10000;

struct Failures {
  Clock::time_point window_start;
  std::size_t count = 0;
};

}  // namespace

class FailedLogins::Record {
 public:
  Digest DigestOf(std::string_view address) const { return digest_.Of(address); }

  void MakeRoom(Clock::time_point now, std::chrono::seconds window) {
    for (auto it = failures.begin(); it != failures.end();)
      it = now - it->second.window_start >= window ? failures.erase(it) : std::next(it);
    if (failures.size() < kMaxAddresses) return;
    auto oldest = failures.begin();
    for (auto it = failures.begin(); it != failures.end(); ++it)
      if (it->second.window_start < oldest->second.window_start) oldest = it;
    failures.erase(oldest);
  }

  std::mutex lock;  // guards failures
  std::map<Digest, Failures> failures;

 private:
  KeyedDigest<std::tuple_size_v<Digest>> digest_;
};

namespace {

// A client on this machine itself: the operator's own browser, or a proxy in
// front that the host was not told to trust, which would otherwise make every
// client one address and lock all of them out together. Guessing passwords
// from here needs no login page anyway: the catalogue is on this machine.
bool IsLoopback(std::string_view address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

bool Counted(std::string_view address) { return !address.empty() && !IsLoopback(address); }

}  // namespace

FailedLogins::FailedLogins() : record_(std::make_unique<Record>()) {}
FailedLogins::~FailedLogins() = default;

// The record holds no address in the clear, so the end of a lockout is
// logged when the address comes back after its window: at its next login.
bool FailedLogins::IsBlocked(std::string_view address, const LoginSettings& limits,
                             Clock::time_point now) {
  if (!Counted(address)) return false;
  Record& record = *record_;
  const Digest digest = record.DigestOf(address);
  bool lockout_ended = false;
  {
    std::lock_guard guard(record.lock);
    auto found = record.failures.find(digest);
    if (found == record.failures.end()) return false;
    if (now - found->second.window_start < limits.failure_window)
      return found->second.count >= limits.failure_limit;
    lockout_ended = found->second.count >= limits.failure_limit;
    record.failures.erase(found);
  }
  if (lockout_ended) login_log::LockoutEnded(address);
  return false;
}

void FailedLogins::CountFailure(std::string_view address, const LoginSettings& limits,
                                Clock::time_point now) {
  if (!Counted(address)) return;
  Record& record = *record_;
  const Digest digest = record.DigestOf(address);
  bool lockout_ended = false;
  std::size_t count = 1;
  {
    std::lock_guard guard(record.lock);
    auto found = record.failures.find(digest);
    if (found != record.failures.end() &&
        now - found->second.window_start < limits.failure_window) {
      count = ++found->second.count;
    } else {
      if (found != record.failures.end()) {
        lockout_ended = found->second.count >= limits.failure_limit;
        record.failures.erase(found);
      }
      if (record.failures.size() >= kMaxAddresses) record.MakeRoom(now, limits.failure_window);
      record.failures[digest] = Failures{now, 1};
    }
  }
  if (lockout_ended) login_log::LockoutEnded(address);
  if (count == limits.failure_limit)
    login_log::LockoutStarted(address, count, limits.failure_window);
}

void FailedLogins::Forget(std::string_view address) {
  if (address.empty()) return;
  Record& record = *record_;
  const Digest digest = record.DigestOf(address);
  std::lock_guard guard(record.lock);
  record.failures.erase(digest);
}

}  // namespace operationen
