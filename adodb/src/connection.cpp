// Connection: opening by setting (pool first, by the names-file entry and the
// login, then the names file and a new physical connection), transactions, data-changing statements, and the
// error list every failing call leaves.
#include <utility>

#include "adodb/adodb.h"
#include "backends.h"
#include "catalogue_version.h"
#include "connection_setting.h"
#include "failure_memory.h"
#include "names_file.h"
#include "pool.h"
#include "source_watch.h"
#include "text_boundary.h"
#include "windows1252.h"

namespace adodb {

namespace {

std::unique_ptr<detail::Session> Connect(const detail::Location& location, const std::string& user,
                                         const std::string& password, LoginCheck check) {
  switch (location.kind) {
    case detail::Location::Kind::Sqlite:
      return detail::OpenSqliteSession(location.target, user, password, check == LoginCheck::Always);
    case detail::Location::Kind::Postgres:
      return detail::OpenPostgresSession(location.target, user, password);
    case detail::Location::Kind::Odbc:
      return detail::OpenOdbcSession(location.target, user, password);
  }
  throw Error("the data source's kind is unknown");
}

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

std::optional<std::string> DataSourceEntry(std::string_view name) {
  std::string why;
  const std::optional<detail::Location> location = detail::LookUpDataSource(detail::Utf8FromWindows1252(name), why);
  if (!location) return std::nullopt;
  return detail::Windows1252FromUtf8(location->name);
}

Connection::Connection() = default;

Connection::~Connection() noexcept { Close(); }

Connection::Connection(Connection&& other) noexcept
    : session_(std::move(other.session_)),
      pool_key_(std::move(other.pool_key_)),
      errors_(std::move(other.errors_)),
      failed_(std::exchange(other.failed_, false)),
      in_transaction_(std::exchange(other.in_transaction_, false)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    Close();
    session_ = std::move(other.session_);
    pool_key_ = std::move(other.pool_key_);
    errors_ = std::move(other.errors_);
    failed_ = std::exchange(other.failed_, false);
    in_transaction_ = std::exchange(other.in_transaction_, false);
  }
  return *this;
}

void Connection::Fail(const std::string& what) {
  errors_.push_back(what);
  throw Error(what);
}

void Connection::SessionFailed(const char* what) {
  if (session_ != nullptr) {
    failed_ = failed_ || !session_->IsUsable();
    in_transaction_ = session_->InTransaction();
    if (failed_) detail::NoteLostContact();
  }
  Fail(what);
}

void Connection::Open(std::string_view connection_setting, LoginCheck check) {
  Close();
  ClearErrors();
  // Every Open sweeps the idle connections when it is time, also one that
  // then fails: a pool nobody hands a connection back to is swept as well.
  detail::SweepIdle();
  std::string why;
  std::optional<detail::ConnectionSetting> parsed = detail::ParseConnectionSetting(connection_setting, why);
  if (!parsed) Fail("connection setting refused: " + why);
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
    if (auto idle = detail::TakeIdle(key)) {
      session_ = std::move(idle);
      pool_key_ = std::move(key);
      return;
    }
    if (auto remembered = detail::RememberedFailure(key)) Fail(*remembered);
  }

  std::optional<detail::Location> location = detail::LookUpDataSource(data_source, why);
  if (!location) Fail("data source refused: " + why);

  detail::CountConnect();
  try {
    session_ = Connect(*location, detail::Utf8FromWindows1252(parsed->user),
                       detail::Utf8FromWindows1252(parsed->password), check);
    detail::RefuseUnknownCatalogueVersion(*session_, location->kind);
    detail::NoteAnswered(location->name);
    detail::ForgetFailure(key);
  } catch (const std::exception& e) {
    session_.reset();
    detail::NoteFailed(location->name, e.what());
    detail::RememberFailure(key, e.what());
    Fail(e.what());
  }
  pool_key_ = std::move(key);
}

bool Connection::IsOpen() const { return session_ != nullptr; }

bool Connection::WaitsOnServer() const { return session_ == nullptr || session_->WaitsOnServer(); }

long Connection::ErrorCount() const { return static_cast<long>(errors_.size()); }

void Connection::BeginTrans() {
  ClearErrors();
  if (session_ == nullptr) Fail("the connection is not open");
  if (in_transaction_) Fail("a transaction is open already");
  try {
    session_->Begin();
    in_transaction_ = true;
  } catch (const std::exception& e) {
    SessionFailed(e.what());
  }
}

std::int64_t Connection::Execute(std::string_view statement, std::span<const Value> values) {
  ClearErrors();
  if (session_ == nullptr) Fail("the connection is not open");
  try {
    const detail::Utf8Statement text(statement);
    const detail::Utf8Values bound(values);
    const std::int64_t affected = session_->Execute(text.text(), bound.values());
    detail::NoteAnsweredStatement();
    return affected;
  } catch (const std::exception& e) {
    SessionFailed(e.what());
  }
}

void Connection::CommitTrans() { EndTransaction(true); }

void Connection::RollbackTrans() { EndTransaction(false); }

void Connection::EndTransaction(bool commit) {
  ClearErrors();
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
      detail::GiveBack(pool_key_, std::move(session_));
    }
    session_.reset();
  }
  pool_key_.clear();
  failed_ = false;
  in_transaction_ = false;
}

}  // namespace adodb
