// What every connection of the host shares: the settings, the static site
// and its error page, the loaded extensions, the worker pool, the access log,
// and the registry of open connections that the connection limit and the
// shutdown work from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/access_log.h"
#include "host/answers.h"
#include "host/extension_loader.h"
#include "host/memory_budget.h"
#include "host/options.h"
#include "host/request_checks.h"
#include "host/static_files.h"
#include "host/worker_pool.h"

namespace isapihost {

class HttpConnection;

class ConnectionRegistry {
 public:
  // Registers a connection from ADDRESS; 0 (not registered) when that address
  // holds PER_CLIENT_LIMIT connections already.
  std::uint64_t Add(const std::shared_ptr<HttpConnection>& connection, const std::string& address,
                    std::size_t per_client_limit);
  void Remove(std::uint64_t id) noexcept;
  std::size_t Count();
  // Asks every open connection to finish its request in flight and close.
  void StopAll();
  // Closes every open connection now, answer or not (the shutdown deadline).
  void CutAll();

 private:
  std::vector<std::shared_ptr<HttpConnection>> Alive();

  struct Entry {
    std::weak_ptr<HttpConnection> connection;
    std::string address;
  };
  std::mutex lock_;  // guards open_, per_address_ and next_id_
  std::unordered_map<std::uint64_t, Entry> open_;
  std::unordered_map<std::string, std::size_t> per_address_;
  std::uint64_t next_id_ = 0;
};

// Built by named fields (ServerState{.options = ..., .workers = ...}); every
// field without a reference has its default here.
struct ServerState {
  const Options& options;
  std::unique_ptr<StaticSite> site{};  // null when no --site was given
  ErrorPage error_page{};              // the site's, or the plain one
  // One per Options::extensions, in its order.
  std::vector<std::unique_ptr<LoadedExtension>> extensions{};
  WorkerPool& workers;
  AccessLog& access_log;
  ConnectionRegistry connections{};
  MemoryBudget request_bodies{options.max_body_bytes_in_flight};
  MemoryBudget answers{options.max_answer_bytes_in_flight};
  ServedNames served_names{options.listen_host, options.server_names};
  std::atomic<bool> stopping{false};
  unsigned short port = 0;  // the port actually bound
};

}  // namespace isapihost
