// The session store: its tables and statements, the keys taken from the
// operator's key, the sealed content of a row, and the calls of Sessions as
// statements on the store. A session's row: kennung (the identifier's keyed
// digest), konto (the account's), geheimnis (the sealed setting and owner),
// begonnen and zuletzt (its login and its last stored use, in milliseconds).
#include "operationen/anmeldung/sitzungsablage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "operationen/anmeldung/anmeldeprotokoll.h"
#include "platform/crypto.h"

namespace operationen {
namespace {

using adodb::Value;
using adodb::admin::Rows;

// The tables, made by the first host that opens the store. The key table
// holds one row: the key's check value, which also serves as the lock that
// orders the logins of all hosts (a login updates it first).
constexpr const char* kMakeTables[] = {
    "CREATE TABLE IF NOT EXISTS qorn_sitzungen (kennung TEXT PRIMARY KEY, konto TEXT NOT NULL, "
    "geheimnis TEXT NOT NULL, begonnen BIGINT NOT NULL, zuletzt BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS qorn_sitzungen_konto ON qorn_sitzungen (konto, begonnen)",
    "CREATE INDEX IF NOT EXISTS qorn_sitzungen_begonnen ON qorn_sitzungen (begonnen)",
    "CREATE INDEX IF NOT EXISTS qorn_sitzungen_zuletzt ON qorn_sitzungen (zuletzt)",
    "CREATE TABLE IF NOT EXISTS qorn_sitzungsschluessel (eins INTEGER PRIMARY KEY CHECK (eins = 1), "
    "pruefwert TEXT NOT NULL)",
};
constexpr const char* kReadCheck = "SELECT pruefwert FROM qorn_sitzungsschluessel WHERE eins = 1";
constexpr const char* kWriteCheck =
    "INSERT INTO qorn_sitzungsschluessel (eins, pruefwert) VALUES (1, ?)";
constexpr const char* kLock = "UPDATE qorn_sitzungsschluessel SET pruefwert = pruefwert";

constexpr const char* kFind =
    "SELECT geheimnis, begonnen, zuletzt FROM qorn_sitzungen WHERE kennung = ?";
constexpr const char* kTouch =
    "UPDATE qorn_sitzungen SET zuletzt = ? WHERE kennung = ? AND zuletzt < ?";
constexpr const char* kRemove = "DELETE FROM qorn_sitzungen WHERE kennung = ? RETURNING geheimnis";
// Removed only while it is still expired: another host's page may just have used it.
constexpr const char* kRemoveExpired =
    "DELETE FROM qorn_sitzungen WHERE kennung = ? AND (zuletzt <= ? OR begonnen <= ?) "
    "RETURNING geheimnis";
constexpr const char* kSweep =
    "DELETE FROM qorn_sitzungen WHERE begonnen <= ? OR zuletzt <= ? "
    "RETURNING geheimnis, kennung, begonnen, zuletzt";
constexpr const char* kCountAccount = "SELECT COUNT(*) FROM qorn_sitzungen WHERE konto = ?";
constexpr const char* kRemoveOldestOfAccount =
    "DELETE FROM qorn_sitzungen WHERE kennung IN (SELECT kennung FROM qorn_sitzungen "
    "WHERE konto = ? ORDER BY begonnen LIMIT ?) RETURNING geheimnis, kennung";
constexpr const char* kCountAll = "SELECT COUNT(*) FROM qorn_sitzungen";
constexpr const char* kRemoveOldest =
    "DELETE FROM qorn_sitzungen WHERE kennung IN (SELECT kennung FROM qorn_sitzungen "
    "ORDER BY begonnen LIMIT ?) RETURNING geheimnis, kennung";
constexpr const char* kInsert =
    "INSERT INTO qorn_sitzungen (kennung, konto, geheimnis, begonnen, zuletzt) "
    "VALUES (?, ?, ?, ?, ?)";
constexpr const char* kLive =
    "SELECT geheimnis, kennung FROM qorn_sitzungen WHERE begonnen > ? AND zuletzt > ?";

// Tries of making the tables: two hosts starting at once may race on the
// first CREATE or on the check value, and the loser finds the winner's.
constexpr int kMakeTablesTries = 3;

// The longest stored last use before a page writes it anew.
constexpr std::chrono::milliseconds kLongestLastUseStep{30'000};

using Key = std::array<unsigned char, platform::kSecretKeyBytes>;

std::int64_t Milliseconds(SessionStore::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::int64_t Ms(std::chrono::seconds s) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(s).count();
}

// A key of its own for each use, so that no digest or box of one use says
// anything of another's.
Key Derived(const Key& key, std::string_view use) {
  Key out;
  platform::KeyedDigest(key, use, out);
  return out;
}

std::string DigestText(const Key& key, std::string_view text) {
  std::array<unsigned char, platform::kMaxDigestBytes> digest;
  platform::KeyedDigest(key, text, digest);
  return platform::UrlSafeBase64(digest);
}

// What a box holds: its row's kennung, the setting and the owner, each with
// its length before it.
void AppendField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

std::optional<std::string_view> TakeField(std::string_view& rest) {
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::size_t length = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + colon, length);
  if (ec != std::errc() || end != rest.data() + colon || length > rest.size() - colon - 1)
    return std::nullopt;
  const std::string_view field = rest.substr(colon + 1, length);
  rest.remove_prefix(colon + 1 + length);
  return field;
}

struct Content {
  std::string setting;
  LoginOwner owner;
};

// Why an expired session ended: by whichever of its two times ran out first.
login_log::SessionEnd WhyExpired(std::int64_t begonnen, std::int64_t zuletzt,
                                 const LoginSettings& limits) {
  return zuletzt + Ms(limits.session_idle) < begonnen + Ms(limits.session_lifetime)
             ? login_log::SessionEnd::IdleTime
             : login_log::SessionEnd::Lifetime;
}

using Ended = std::vector<std::pair<LoginOwner, login_log::SessionEnd>>;

}  // namespace

std::chrono::milliseconds LastUseStep(const LoginSettings& limits) {
  return std::min(kLongestLastUseStep,
                  std::chrono::duration_cast<std::chrono::milliseconds>(limits.session_idle) / 8);
}

struct SessionStore::Keys {
  explicit Keys(const Key& key)
      : kennung(Derived(key, "qorn sitzungen: kennung")),
        konto(Derived(key, "qorn sitzungen: konto")),
        seal(Derived(key, "qorn sitzungen: geheimnis")),
        check(DigestText(Derived(key, "qorn sitzungen: pruefwert"), "pruefwert")) {}
  ~Keys() {
    for (Key* k : {&kennung, &konto, &seal}) platform::Wipe(k->data(), k->size());
  }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  std::string Seal(std::string_view row, std::string_view setting, const LoginOwner& owner) const {
    std::string content;
    AppendField(content, row);
    AppendField(content, setting);
    AppendField(content, owner.user);
    AppendField(content, owner.data_source);
    std::string sealed = platform::SealSecret(seal, content);
    platform::Wipe(content.data(), content.size());
    return sealed;
  }

  // What the box of the row ROW holds; nullopt for a box of another key, of
  // another row, or changed.
  std::optional<Content> Open(std::string_view row, std::string_view sealed) const {
    std::optional<std::string> content = platform::OpenSecret(seal, sealed);
    if (!content) return std::nullopt;
    std::optional<Content> opened;
    std::string_view rest(*content);
    const auto of_row = TakeField(rest), setting = TakeField(rest), user = TakeField(rest),
               data_source = TakeField(rest);
    if (of_row == row && setting && user && data_source && rest.empty())
      opened = Content{std::string(*setting), {std::string(*user), std::string(*data_source)}};
    platform::Wipe(content->data(), content->size());
    return opened;
  }

  LoginOwner OwnerOf(std::string_view row, std::string_view sealed) const {
    std::optional<Content> opened = Open(row, sealed);
    if (!opened) return {};
    platform::Wipe(opened->setting.data(), opened->setting.size());
    return std::move(opened->owner);
  }

  Key kennung, konto, seal;
  std::string check;  // the key's check value the store keeps
};

// Runs CALL with a connection of the store; a call that fails on an idle
// connection, which may have been lost meanwhile, runs once more on a new one.
template <typename Call>
auto SessionStore::WithStore(Call call) {
  for (bool again = true;; again = false) {
    try {
      StoreConnections::Lease lease(connections_);
      try {
        auto result = call(*lease.operator->());
        lease.Done();
        NoteAnswer();
        return result;
      } catch (const adodb::Error&) {
        lease->Rollback();
        if (again && lease.WasIdle()) continue;
        throw;
      }
    } catch (const adodb::Error& e) {
      NoteFailure(e);
      throw;
    }
  }
}

void SessionStore::NoteFailure(const adodb::Error& e) {
  if (!failing_.exchange(true)) login_log::SessionStoreFailed(e.what());
}

void SessionStore::NoteAnswer() {
  if (failing_.load(std::memory_order_relaxed) && failing_.exchange(false))
    login_log::SessionStoreAnswers();
}

SessionStore::SessionStore(const SessionStoreSettings& settings, adodb::Client& client)
    : keys_(std::make_unique<Keys>(settings.key)), connections_(settings, client) {
  MakeTables(settings);
}

SessionStore::~SessionStore() = default;

void SessionStore::MakeTables(const SessionStoreSettings& settings) {
  bool same_key = false;
  for (int tries = 1;; ++tries) {
    try {
      same_key = WithStore([&](StoreConnection& store) {
        for (const char* statement : kMakeTables) store.Change(statement, {});
        const Rows check = store.Read(kReadCheck, {});
        if (check.rows == 0) {
          const Value value = Value::Text(keys_->check);
          store.Change(kWriteCheck, {&value, 1});
          return true;
        }
        return check.cells[0].AsText() == keys_->check;
      });
      break;
    } catch (const adodb::Error&) {
      if (tries == kMakeTablesTries) throw;
    }
  }
  if (!same_key)
    throw adodb::Error("it holds the sessions of another session key than the one in " +
                       settings.key_file + ": every host needs the same key file");
}

std::string SessionStore::Create(std::string setting, std::string account,
                                 const LoginSettings& limits, Clock::time_point now,
                                 LoginOwner owner) {
  const Keys& keys = *keys_;
  std::string id = NewSessionId();
  const std::string kennung = DigestText(keys.kennung, id);
  const std::string sealed = keys.Seal(kennung, setting, owner);
  platform::Wipe(setting.data(), setting.size());
  const std::int64_t t = Milliseconds(now);
  const Value row[] = {Value::Text(kennung), Value::Text(DigestText(keys.konto, account)),
                       Value::Text(sealed), Value::Integer(t), Value::Integer(t)};
  const Ended ended = WithStore([&](StoreConnection& store) {
    Ended noted;
    auto note = [&](const Rows& gone, login_log::SessionEnd why) {
      const std::size_t width = gone.columns.size();
      for (std::size_t r = 0; r < gone.rows; ++r) {
        const Value* cells = &gone.cells[r * width];
        if (width == 4) why = WhyExpired(cells[2].AsInteger(), cells[3].AsInteger(), limits);
        noted.emplace_back(keys.OwnerOf(cells[1].AsText(), cells[0].AsText()), why);
      }
    };
    store.Begin();
    store.Change(kLock, {});
    {
      const Value bounds[] = {Value::Integer(t - Ms(limits.session_lifetime)),
                              Value::Integer(t - Ms(limits.session_idle))};
      note(store.Read(kSweep, bounds), login_log::SessionEnd::IdleTime);
    }
    // An account at its bound makes room among its own sessions, never the others'.
    const std::int64_t of_account = store.Read(kCountAccount, {&row[1], 1}).cells[0].AsInteger();
    const auto per_account = static_cast<std::int64_t>(limits.sessions_per_account);
    if (of_account >= per_account) {
      const Value values[] = {row[1], Value::Integer(of_account - per_account + 1)};
      note(store.Read(kRemoveOldestOfAccount, values), login_log::SessionEnd::AccountBound);
    }
    const std::int64_t all = store.Read(kCountAll, {}).cells[0].AsInteger();
    const auto limit = static_cast<std::int64_t>(limits.session_limit);
    if (all >= limit) {
      const Value values[] = {Value::Integer(all - limit + 1)};
      note(store.Read(kRemoveOldest, values), login_log::SessionEnd::TableFull);
    }
    store.Change(kInsert, row);
    store.Commit();
    return noted;
  });
  for (const auto& [who, why] : ended) login_log::SessionEnded(who, why);
  return id;
}

std::optional<std::string> SessionStore::SettingOf(std::string_view id, const LoginSettings& limits,
                                                   Clock::time_point now) {
  if (!IsWellFormedSessionId(id)) return std::nullopt;
  const Keys& keys = *keys_;
  const Value kennung = Value::Text(DigestText(keys.kennung, id));
  const std::int64_t t = Milliseconds(now);
  struct Found {
    std::optional<std::string> setting;
    std::optional<std::pair<LoginOwner, login_log::SessionEnd>> ended;
  };
  try {
    Found found = WithStore([&](StoreConnection& store) {
      Found f;
      const Rows rows = store.Read(kFind, {&kennung, 1});
      if (rows.rows == 0) return f;
      const std::string& sealed = rows.cells[0].AsText();
      const std::int64_t begonnen = rows.cells[1].AsInteger(), zuletzt = rows.cells[2].AsInteger();
      if (t - zuletzt >= Ms(limits.session_idle) || t - begonnen >= Ms(limits.session_lifetime)) {
        const Value values[] = {kennung, Value::Integer(t - Ms(limits.session_idle)),
                                Value::Integer(t - Ms(limits.session_lifetime))};
        if (store.Read(kRemoveExpired, values).rows == 1)
          f.ended.emplace(keys.OwnerOf(kennung.AsText(), sealed),
                          WhyExpired(begonnen, zuletzt, limits));
        return f;
      }
      std::optional<Content> content = keys.Open(kennung.AsText(), sealed);
      if (!content) return f;  // not sealed for this row with this key: no session of ours
      if (t - zuletzt >= LastUseStep(limits).count()) {
        const Value values[] = {Value::Integer(t), kennung, Value::Integer(t)};
        store.Change(kTouch, values);
      }
      f.setting = std::move(content->setting);
      return f;
    });
    if (found.ended) login_log::SessionEnded(found.ended->first, found.ended->second);
    return std::move(found.setting);
  } catch (const adodb::Error&) {
    return std::nullopt;  // logged by WithStore
  }
}

std::optional<LoginOwner> SessionStore::End(std::string_view id) {
  if (!IsWellFormedSessionId(id)) return std::nullopt;
  const Keys& keys = *keys_;
  const Value kennung = Value::Text(DigestText(keys.kennung, id));
  return WithStore([&](StoreConnection& store) -> std::optional<LoginOwner> {
    const Rows gone = store.Read(kRemove, {&kennung, 1});
    if (gone.rows == 0) return std::nullopt;
    return keys.OwnerOf(kennung.AsText(), gone.cells[0].AsText());
  });
}

std::vector<std::string> SessionStore::HeldSettings(const LoginSettings& limits,
                                                    Clock::time_point now) {
  const Keys& keys = *keys_;
  const std::int64_t t = Milliseconds(now);
  const Value bounds[] = {Value::Integer(t - Ms(limits.session_lifetime)),
                          Value::Integer(t - Ms(limits.session_idle))};
  std::vector<std::string> settings;
  try {
    const Rows live = WithStore([&](StoreConnection& store) { return store.Read(kLive, bounds); });
    std::unordered_set<std::string> seen;
    for (std::size_t r = 0; r < live.rows; ++r) {
      std::optional<Content> content =
          keys.Open(live.cells[r * 2 + 1].AsText(), live.cells[r * 2].AsText());
      if (content && seen.insert(content->setting).second)
        settings.push_back(std::move(content->setting));
    }
  } catch (const adodb::Error&) {
    // logged by WithStore; the probe tries no session's login this time
  }
  return settings;
}

}  // namespace operationen
