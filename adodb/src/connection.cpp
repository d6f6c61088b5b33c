// Connection: opening by setting (pool first, by the names-file entry and the
// login, then the names file and a new physical connection), transactions and
// data-changing statements.
#include <utility>

#include "adodb/adodb.h"
#include "backends.h"
#include "catalogue_version.h"
#include "client_state.h"
#include "connection_setting.h"
#include "names_file.h"
#include "text_boundary.h"
#include "windows1252.h"

namespace adodb {

namespace {

// What the pool and the failure memory know a connection by: the entry's key
// and the login, each with its length so that no two logins share a key.
std::string PoolKey(std::string_view entry_key, std::string_view user, std::string_view password) {
  std::string key;
  key.reserve(entry_key.size() + user.size() + password.size() + 24);
  for (std::string_view part : {entry_key, user, password}) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  }
  return key;
}

}  // namespace

Client::Client(std::int64_t newest_catalogue_version, ClientSettings settings)
    : state_(std::make_unique<detail::ClientState>(newest_catalogue_version, std::move(settings))) {
}

Client::~Client() noexcept = default;

void Client::LimitPool(std::size_t idle_connections) { state_->pool.Limit(idle_connections); }

DatabaseContact Client::LastDatabaseContact() const noexcept { return state_->watch.LastContact(); }

std::optional<std::string> Client::DataSourceEntry(std::string_view name) {
  const detail::Checked<detail::Location> location = detail::LookUpDataSource(
      detail::Utf8FromWindows1252(name), state_->names_file, &state_->watch);
  if (!location) return std::nullopt;
  return detail::Windows1252FromUtf8(location->name);
}

Connection::Connection() = default;

Connection::~Connection() noexcept { Close(); }

Connection::Connection(Connection&& other) noexcept
    : session_(std::move(other.session_)),
      client_(std::exchange(other.client_, nullptr)),
      pool_key_(std::move(other.pool_key_)),
      failed_(std::exchange(other.failed_, false)),
      in_transaction_(std::exchange(other.in_transaction_, false)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    Close();
    session_ = std::move(other.session_);
    client_ = std::exchange(other.client_, nullptr);
    pool_key_ = std::move(other.pool_key_);
    failed_ = std::exchange(other.failed_, false);
    in_transaction_ = std::exchange(other.in_transaction_, false);
  }
  return *this;
}

void Connection::Fail(const std::string& what) { throw Error(what); }

void Connection::SessionFailed(const char* what) {
  NoteSessionFailure();
  Fail(what);
}

void Connection::NoteSessionFailure() {
  if (session_ == nullptr) return;
  failed_ = failed_ || !session_->IsUsable();
  in_transaction_ = session_->InTransaction();
  if (failed_) client_->watch.NoteLostContact();
}

void Connection::Open(Client& client, std::string_view connection_setting, LoginCheck check) {
  Close();
  detail::ClientState& state = client.state();
  // Every Open sweeps the idle connections when it is time, also one that
  // then fails: a pool nobody hands a connection back to is swept as well.
  state.pool.Sweep();
  detail::Checked<detail::ConnectionSetting> parsed =
      detail::ParseConnectionSetting(connection_setting);
  if (!parsed) Fail("connection setting refused: " + parsed.reason());
  // An empty user or password would let libpq fall back on its environment,
  // and an ODBC driver on the DSN's own.
  if (parsed->user.empty() || parsed->password.empty()) Fail(detail::login_refused);
  const std::string data_source = detail::Utf8FromWindows1252(parsed->data_source);
  // The key is the names-file entry as every lookup compares it, and the
  // login: all spellings of one data source share one key, and a name that
  // is no entry never gets one (it fails below, before any connection).
  std::string key = PoolKey(detail::DataSourceKey(data_source), parsed->user, parsed->password);
  // The login itself never takes an idle connection or a remembered failure:
  // a changed or removed account, or a new one, shows at once.
  if (check == LoginCheck::MayReuse) {
    if (auto idle = state.pool.Take(key)) {
      session_ = std::move(idle);
      client_ = &state;
      pool_key_ = std::move(key);
      return;
    }
    if (auto remembered = state.failures.Find(key)) Fail(*remembered);
  }

  const detail::Checked<detail::Location> location =
      detail::LookUpDataSource(data_source, state.names_file, &state.watch);
  if (!location) Fail("data source refused: " + location.reason());

  state.pool.CountConnect();
  try {
    const std::string user = detail::Utf8FromWindows1252(parsed->user);
    const std::string password = detail::Utf8FromWindows1252(parsed->password);
    session_ = location->backend->open(
        {state, location->target, user, password, check == LoginCheck::Always});
    session_->opened.catalogue_version = detail::RefuseUnknownCatalogueVersion(
        *session_, *location->backend, state.newest_catalogue_version);
    session_->opened.user = parsed->user;
    session_->opened.data_source = detail::Windows1252FromUtf8(location->name);
    state.watch.NoteAnswered(location->name);
    state.failures.Remove(key);
  } catch (const std::exception& e) {
    session_.reset();
    state.watch.NoteFailed(location->name, e.what());
    state.failures.Add(key, e.what());
    Fail(e.what());
  }
  client_ = &state;
  pool_key_ = std::move(key);
}

bool Connection::IsOpen() const { return session_ != nullptr; }

bool Connection::WaitsOnServer() const { return session_ == nullptr || session_->WaitsOnServer(); }

namespace {

// What a connection's open learnt; nothing while it is not open.
const detail::Session::Opened& OpenedOf(const std::unique_ptr<detail::Session>& session) {
  static const detail::Session::Opened not_opened;
  return session ? session->opened : not_opened;
}

}  // namespace

std::int64_t Connection::CatalogueVersion() const { return OpenedOf(session_).catalogue_version; }

const std::string& Connection::UserName() const { return OpenedOf(session_).user; }

const std::string& Connection::DataSourceName() const { return OpenedOf(session_).data_source; }

void Connection::BeginTrans() { Begin(false); }

bool Connection::BeginTransForNewNumber() { return Begin(true); }

bool Connection::Begin(bool new_number) {
  if (session_ == nullptr) Fail("the connection is not open");
  if (in_transaction_) Fail("a transaction is open already");
  try {
    bool locked = false;
    if (new_number) {
      locked = session_->BeginNewNumber();
    } else {
      session_->Begin();
    }
    in_transaction_ = true;
    return locked;
  } catch (const std::exception& e) {
    SessionFailed(e.what());
  }
}

std::int64_t Connection::Execute(std::string_view statement, std::span<const Value> values) {
  if (session_ == nullptr) Fail("the connection is not open");
  try {
    const detail::Utf8Statement text(statement);
    const detail::Utf8Values bound(values);
    const std::int64_t affected = session_->Execute(text.text(), bound.values());
    client_->watch.NoteAnsweredStatement();
    return affected;
  } catch (const std::exception& e) {
    SessionFailed(e.what());
  }
}

void Connection::CommitTrans() { EndTransaction(true); }

void Connection::RollbackTrans() { EndTransaction(false); }

void Connection::EndTransaction(bool commit) {
  if (session_ == nullptr) Fail("the connection is not open");
  if (!in_transaction_) Fail("no transaction is open");
  try {
    if (commit) {
      session_->Commit();
    } else {
      session_->Rollback();
    }
    in_transaction_ = session_->InTransaction();
  } catch (const std::exception& e) {
    SessionFailed(e.what());
  }
}

void Connection::Close() noexcept {
  if (session_ != nullptr) {
    session_->EndOfUse();
    // Only a sound connection without a transaction goes back; anything else
    // is closed, which also rolls its transaction back.
    if (!failed_ && !in_transaction_ && !session_->InTransaction() && session_->IsUsable()) {
      client_->pool.Give(pool_key_, std::move(session_));
    }
    session_.reset();
  }
  client_ = nullptr;
  pool_key_.clear();
  failed_ = false;
  in_transaction_ = false;
}

}  // namespace adodb
