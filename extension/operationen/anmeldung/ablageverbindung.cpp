// The store's two kinds of connection and the idle ones.
#include "operationen/anmeldung/ablageverbindung.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "operationen/anmeldung/ablageeinstellungen.h"
#include "platform/private_file.h"

namespace operationen {
namespace {

std::string WorkingFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

// A SQLite file: its prepared statements kept by their text (the store's
// texts are constants, a handful of them).
class FileConnection final : public StoreConnection {
 public:
  explicit FileConnection(const adodb::admin::Location& location) : session_(location) {
    // Pages read while a login writes, and a page's read waits for no writer.
    session_.Read("PRAGMA journal_mode=WAL");
  }

  void Begin() override { session_.Run("BEGIN IMMEDIATE"); }
  void Commit() override { session_.Run("COMMIT"); }
  void Rollback() noexcept override { session_.RunQuietly("ROLLBACK"); }

  adodb::admin::Rows Read(std::string_view statement,
                          std::span<const adodb::Value> values) override {
    return Prepared(statement).Read(values);
  }
  std::int64_t Change(std::string_view statement, std::span<const adodb::Value> values) override {
    return Prepared(statement).Run(values);
  }

 private:
  adodb::admin::FileStatement& Prepared(std::string_view statement) {
    auto found = prepared_.find(statement);
    if (found == prepared_.end())
      found = prepared_.emplace(statement, session_.Prepare(statement)).first;
    return found->second;
  }

  adodb::admin::FileSession session_;
  std::unordered_map<std::string_view, adodb::admin::FileStatement> prepared_;
};

// A PostgreSQL database, whose session prepares each text once itself.
class ServerConnection final : public StoreConnection {
 public:
  ServerConnection(adodb::Client& client, const adodb::admin::Location& location,
                   const SessionStoreSettings& settings)
      : session_(client, location, settings.user, settings.password) {}

  void Begin() override { session_.Begin(); }
  void Commit() override { session_.Commit(); }
  void Rollback() noexcept override {
    try {
      if (session_.InTransaction()) session_.Rollback();
    } catch (const adodb::Error&) {
      // The connection is lost; its lease closes it.
    }
  }

  adodb::admin::Rows Read(std::string_view statement,
                          std::span<const adodb::Value> values) override {
    return session_.Query(statement, values);
  }
  std::int64_t Change(std::string_view statement, std::span<const adodb::Value> values) override {
    return session_.Execute(statement, values);
  }

 private:
  adodb::admin::Session session_;
};

}  // namespace

StoreConnections::StoreConnections(const SessionStoreSettings& settings, adodb::Client& client)
    : client_(client),
      location_(adodb::admin::ResolveLocation(settings.location, WorkingFolder())),
      settings_(settings) {
  if (!location_.IsServer()) {
    const std::string problem = qornisapi::platform::MakePrivateFileIfMissing(location_.target());
    if (!problem.empty()) throw adodb::Error(problem);
  }
}

StoreConnections::~StoreConnections() = default;

std::unique_ptr<StoreConnection> StoreConnections::Open() {
  if (location_.IsServer())
    return std::make_unique<ServerConnection>(client_, location_, settings_);
  return std::make_unique<FileConnection>(location_);
}

StoreConnections::Lease::Lease(StoreConnections& from) : from_(from) {
  {
    std::lock_guard guard(from_.lock_);
    if (!from_.idle_.empty()) {
      connection_ = std::move(from_.idle_.back());
      from_.idle_.pop_back();
      was_idle_ = true;
    }
  }
  if (!connection_) connection_ = from_.Open();
}

StoreConnections::Lease::~Lease() = default;

void StoreConnections::Lease::Done() {
  std::unique_ptr<StoreConnection> done = std::move(connection_);
  std::lock_guard guard(from_.lock_);
  if (from_.idle_.size() < kIdleStoreConnections) from_.idle_.push_back(std::move(done));
}  // one past the bound is closed after the lock

}  // namespace operationen
