// The session table: keyed digests of the identifiers, in an
// unordered map for the lookup and a list in order of creation for the
// oldest-first eviction and the sweep of sessions past their lifetime, and
// the number of sessions of each account.
#include "operationen/anmeldung/sitzungen.h"
#include "operationen/anmeldung/geheimer_digest.h"

#include <tuple>

#include <array>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "IsapiHlp.h"
#include "platform/crypto.h"

namespace operationen {
namespace {

using Clock = SessionTable::Clock;

constexpr std::size_t kIdBytes = 32;      // 256 bits, twice what guessing needs to be hopeless
constexpr std::size_t kIdTextBytes = 43;  // kIdBytes in URL-safe base64 without padding

using Digest = std::array<unsigned char, 32>;

struct DigestHash {
  std::size_t operator()(const Digest& d) const noexcept {
    std::size_t h;
    std::memcpy(&h, d.data(), sizeof h);  // a keyed digest: its bytes are as good as any hash
    return h;
  }
};

struct DigestEqual {
  bool operator()(const Digest& a, const Digest& b) const noexcept {
    return platform::EqualInConstantTime(a.data(), b.data(), a.size());
  }
};

struct Entry {
  std::string setting;
  std::string account;
  LoginOwner owner;  // what the error stream names it by
  Clock::time_point created;
  Clock::time_point last_used;
  std::list<Digest>::iterator in_order;
};

// Whose sessions ended and why, noted under the table's lock and logged
// once it is released.
using Ended = std::vector<std::pair<LoginOwner, login_log::SessionEnd>>;

void Log(const Ended& ended) {
  for (const auto& [owner, why] : ended) login_log::SessionEnded(owner, why);
}

}  // namespace

bool IsWellFormedSessionId(std::string_view id) {
  if (id.size() != kIdTextBytes) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

class SessionTable::Table {
 public:
  Digest DigestOf(std::string_view id) const { return digest_.Of(id); }

  std::mutex lock;  // guards entries, order and per_account
  std::unordered_map<Digest, Entry, DigestHash, DigestEqual> entries;
  std::list<Digest> order;                                   // oldest first
  std::unordered_map<std::string, std::size_t> per_account;  // sessions of each account in entries

  // As Erase, noting in `ended` whose session ended and why, to be logged
  // once the lock is released.
  void EraseNoting(std::unordered_map<Digest, Entry, DigestHash, DigestEqual>::iterator at,
                   login_log::SessionEnd why, Ended& ended) {
    ended.emplace_back(std::move(at->second.owner), why);
    Erase(at);
  }

  void Erase(std::unordered_map<Digest, Entry, DigestHash, DigestEqual>::iterator at) {
    auto count = per_account.find(at->second.account);
    if (count != per_account.end() && --count->second == 0) per_account.erase(count);
    order.erase(at->second.in_order);
    entries.erase(at);
  }

  // The account's oldest session: the first of its in the order of creation.
  // A scan is enough: it runs only for an account at its bound, at a login.
  void EraseOldestOf(const std::string& account, Ended& ended) {
    for (const Digest& digest : order) {
      auto found = entries.find(digest);
      if (found->second.account == account)
        return EraseNoting(found, login_log::SessionEnd::AccountBound, ended);
    }
  }

 private:
  KeyedDigest<std::tuple_size_v<Digest>> digest_;
};

namespace {

bool IsExpired(const Entry& entry, const LoginSettings& limits, Clock::time_point now) {
  return now - entry.last_used >= limits.session_idle ||
         now - entry.created >= limits.session_lifetime;
}

// Why an expired session ended: by whichever of its two times ran out first.
login_log::SessionEnd WhyExpired(const Entry& entry, const LoginSettings& limits) {
  return entry.last_used + limits.session_idle < entry.created + limits.session_lifetime
             ? login_log::SessionEnd::IdleTime
             : login_log::SessionEnd::Lifetime;
}

}  // namespace

std::string NewSessionId() {
  unsigned char raw[kIdBytes];
  platform::RandomBytes(raw);
  std::string text = platform::UrlSafeBase64(raw);
  platform::Wipe(raw, sizeof raw);
  return text;
}

SessionTable::SessionTable() : table_(std::make_unique<Table>()) {}
SessionTable::~SessionTable() = default;

std::string SessionTable::Create(std::string setting, std::string account,
                                 const LoginSettings& limits, Clock::time_point now,
                                 LoginOwner owner) {
  Table& table = *table_;
  std::string id = NewSessionId();
  const Digest digest = table.DigestOf(id);
  Ended ended;
  {
    std::lock_guard guard(table.lock);
    // An account at its bound makes room among its own sessions, never the others'.
    for (auto count = table.per_account.find(account);
         count != table.per_account.end() && count->second >= limits.sessions_per_account;
         count = table.per_account.find(account))
      table.EraseOldestOf(account, ended);
    // Sessions past their lifetime stand at the front, in order of creation.
    while (!table.order.empty()) {
      auto oldest = table.entries.find(table.order.front());
      const bool past_lifetime = now - oldest->second.created >= limits.session_lifetime;
      if (!past_lifetime && table.entries.size() < limits.session_limit) break;
      table.EraseNoting(oldest,
                        IsExpired(oldest->second, limits, now) ? WhyExpired(oldest->second, limits)
                                                               : login_log::SessionEnd::TableFull,
                        ended);
    }
    table.order.push_back(digest);
    ++table.per_account[account];
    table.entries[digest] =
        Entry{std::move(setting),          std::move(account), std::move(owner), now, now,
              std::prev(table.order.end())};
  }
  Log(ended);
  return id;
}

std::optional<std::string> SessionTable::SettingOf(std::string_view id, const LoginSettings& limits,
                                                   Clock::time_point now) {
  if (!IsWellFormedSessionId(id)) return std::nullopt;
  Table& table = *table_;
  const Digest digest = table.DigestOf(id);
  Ended ended;
  {
    std::lock_guard guard(table.lock);
    auto found = table.entries.find(digest);
    if (found == table.entries.end()) return std::nullopt;
    Entry& entry = found->second;
    if (!IsExpired(entry, limits, now)) {
      entry.last_used = now;
      return entry.setting;
    }
    table.EraseNoting(found, WhyExpired(entry, limits), ended);
  }
  Log(ended);
  return std::nullopt;
}

std::optional<LoginOwner> SessionTable::End(std::string_view id) {
  if (!IsWellFormedSessionId(id)) return std::nullopt;
  Table& table = *table_;
  const Digest digest = table.DigestOf(id);
  std::lock_guard guard(table.lock);
  auto found = table.entries.find(digest);
  if (found == table.entries.end()) return std::nullopt;
  LoginOwner owner = std::move(found->second.owner);
  table.Erase(found);
  return owner;
}

std::size_t SessionTable::Size() {
  Table& table = *table_;
  std::lock_guard guard(table.lock);
  return table.entries.size();
}

std::vector<std::string> SessionTable::HeldSettings(const LoginSettings& limits,
                                                    Clock::time_point now) {
  Table& table = *table_;
  std::vector<std::string> settings;
  std::unordered_set<std::string_view> seen;
  std::lock_guard guard(table.lock);
  for (const auto& [digest, entry] : table.entries) {
    const bool live = now - entry.last_used < limits.session_idle &&
                      now - entry.created < limits.session_lifetime;
    if (live && seen.insert(entry.setting).second) settings.push_back(entry.setting);
  }
  return settings;
}

std::vector<std::string> RequestSessionIds(const IsapiHlp::Request& request) {
  std::vector<std::string> ids;
  const std::optional<std::string> cookies = request.ServerVariable("HTTP_COOKIE");
  if (!cookies) return ids;
  // "a=1; qorn_sitzung=ID; b=2": pairs separated by ";", blanks around them
  // ignored. The host's limit on header bytes bounds how many there can be.
  std::string_view rest(*cookies);
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    if (pair.size() > kSessionCookieName.size() &&
        pair.substr(0, kSessionCookieName.size()) == kSessionCookieName &&
        pair[kSessionCookieName.size()] == '=') {
      ids.emplace_back(pair.substr(kSessionCookieName.size() + 1));
    }
  }
  return ids;
}

}  // namespace operationen
