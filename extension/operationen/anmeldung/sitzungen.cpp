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

#include "IsapiHlp.h"
#include "platform/crypto.h"

namespace operationen {
namespace {

using Clock = SessionTable::Clock;

constexpr std::size_t id_bytes = 32;  // 256 bits, twice what guessing needs to be hopeless
constexpr std::size_t id_text_bytes = 43;  // id_bytes in URL-safe base64 without padding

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
  Clock::time_point created;
  Clock::time_point last_used;
  std::list<Digest>::iterator in_order;
};

bool IsWellFormed(std::string_view id) {
  if (id.size() != id_text_bytes) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

class SessionTable::Table {
 public:
  Digest DigestOf(std::string_view id) const { return digest_.Of(id); }

  std::mutex lock;  // guards entries, order and per_account
  std::unordered_map<Digest, Entry, DigestHash, DigestEqual> entries;
  std::list<Digest> order;  // oldest first
  std::unordered_map<std::string, std::size_t> per_account;  // sessions of each account in entries

  void Erase(std::unordered_map<Digest, Entry, DigestHash, DigestEqual>::iterator at) {
    auto count = per_account.find(at->second.account);
    if (count != per_account.end() && --count->second == 0) per_account.erase(count);
    order.erase(at->second.in_order);
    entries.erase(at);
  }

  // The account's oldest session: the first of its in the order of creation.
  // A scan is enough: it runs only for an account at its bound, at a login.
  void EraseOldestOf(const std::string& account) {
    for (const Digest& digest : order) {
      auto found = entries.find(digest);
      if (found->second.account == account) return Erase(found);
    }
  }

 private:
  KeyedDigest<std::tuple_size_v<Digest>> digest_;
};

namespace {

std::string NewId() {
  unsigned char raw[id_bytes];
  platform::RandomBytes(raw);
  std::string text = platform::UrlSafeBase64(raw);
  platform::Wipe(raw, sizeof raw);
  return text;
}

}  // namespace

SessionTable::SessionTable() : table_(std::make_unique<Table>()) {}
SessionTable::~SessionTable() = default;

std::string SessionTable::Create(std::string setting, std::string account, const LoginSettings& limits,
                                 Clock::time_point now) {
  Table& table = *table_;
  std::string id = NewId();
  const Digest digest = table.DigestOf(id);
  std::lock_guard guard(table.lock);
  // An account at its bound makes room among its own sessions, never the others'.
  for (auto count = table.per_account.find(account);
       count != table.per_account.end() && count->second >= limits.sessions_per_account;
       count = table.per_account.find(account))
    table.EraseOldestOf(account);
  // Sessions past their lifetime stand at the front, in order of creation.
  while (!table.order.empty()) {
    auto oldest = table.entries.find(table.order.front());
    if (now - oldest->second.created < limits.session_lifetime && table.entries.size() < limits.session_limit) break;
    table.Erase(oldest);
  }
  table.order.push_back(digest);
  ++table.per_account[account];
  table.entries[digest] = Entry{std::move(setting), std::move(account), now, now, std::prev(table.order.end())};
  return id;
}

std::optional<std::string> SessionTable::SettingOf(std::string_view id, const LoginSettings& limits,
                                                   Clock::time_point now) {
  if (!IsWellFormed(id)) return std::nullopt;
  Table& table = *table_;
  const Digest digest = table.DigestOf(id);
  std::lock_guard guard(table.lock);
  auto found = table.entries.find(digest);
  if (found == table.entries.end()) return std::nullopt;
  Entry& entry = found->second;
  if (now - entry.last_used >= limits.session_idle || now - entry.created >= limits.session_lifetime) {
    table.Erase(found);
    return std::nullopt;
  }
  entry.last_used = now;
  return entry.setting;
}

void SessionTable::End(std::string_view id) {
  if (!IsWellFormed(id)) return;
  Table& table = *table_;
  const Digest digest = table.DigestOf(id);
  std::lock_guard guard(table.lock);
  auto found = table.entries.find(digest);
  if (found != table.entries.end()) table.Erase(found);
}

std::size_t SessionTable::Size() {
  Table& table = *table_;
  std::lock_guard guard(table.lock);
  return table.entries.size();
}

std::vector<std::string> SessionTable::HeldSettings(const LoginSettings& limits, Clock::time_point now) {
  Table& table = *table_;
  std::vector<std::string> settings;
  std::unordered_set<std::string_view> seen;
  std::lock_guard guard(table.lock);
  for (const auto& [digest, entry] : table.entries) {
    const bool live = now - entry.last_used < limits.session_idle && now - entry.created < limits.session_lifetime;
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
    if (pair.size() > kSessionCookieName.size() && pair.substr(0, kSessionCookieName.size()) == kSessionCookieName &&
        pair[kSessionCookieName.size()] == '=') {
      ids.emplace_back(pair.substr(kSessionCookieName.size() + 1));
    }
  }
  return ids;
}

}  // namespace operationen
