// The connections of a session store: a SQLite file the store opens itself
// (made on first use, written ahead to its log so that pages read while a
// login writes) or a PostgreSQL database reached with the store's own login,
// each running the store's few statements with bound values, each text
// prepared once per connection; and the idle ones, kept for the next page.
// Known by the location's traits, never by a backend's name. A failing call
// raises adodb::Error, whose message names the step, never a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/admin.h"
#include "adodb/adodb.h"

namespace operationen {

struct SessionStoreSettings;

class StoreConnection {
 public:
  StoreConnection() = default;
  virtual ~StoreConnection() noexcept = default;
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  // A transaction that holds the store's write lock from its first
  // statement on (SQLite: taken at its start).
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  // A statement's rows ('?' placeholders take VALUES in order); text in UTF-8.
  virtual adodb::admin::Rows Read(std::string_view statement,
                                  std::span<const adodb::Value> values) = 0;
  // The rows an insert, update or delete met; 0 for other statements.
  virtual std::int64_t Change(std::string_view statement, std::span<const adodb::Value> values) = 0;
};

// Idle connections a store keeps: as many as the host's workers (16 by
// default) use at once, each a descriptor or two; one more handed back is closed.
inline constexpr std::size_t kIdleStoreConnections = 16;

// The store's connections, opened through the site's database client.
class StoreConnections {
 public:
  // Resolves the location as ReadSessionStoreSettings checked it; raises
  // adodb::Error when it is refused.
  StoreConnections(const SessionStoreSettings& settings, adodb::Client& client);
  ~StoreConnections();
  StoreConnections(const StoreConnections&) = delete;
  StoreConnections& operator=(const StoreConnections&) = delete;

  // One connection for one call: an idle one, or a new one. A lease that ends
  // by an exception closes its connection, which may be what failed; one
  // that ends by Done goes back to the idle ones.
  class Lease {
   public:
    explicit Lease(StoreConnections& from);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    StoreConnection* operator->() const { return connection_.get(); }
    // Whether the connection was idle before: one that failed may have been
    // lost meanwhile (the server restarted), and the call is worth one more try.
    bool WasIdle() const { return was_idle_; }
    void Done();

   private:
    StoreConnections& from_;
    std::unique_ptr<StoreConnection> connection_;
    bool was_idle_ = false;
  };

 private:
  std::unique_ptr<StoreConnection> Open();

  adodb::Client& client_;
  adodb::admin::Location location_;
  const SessionStoreSettings& settings_;  // the Site's, which outlive the store
  std::mutex lock_;                       // guards idle_
  std::vector<std::unique_ptr<StoreConnection>> idle_;
};

}  // namespace operationen
