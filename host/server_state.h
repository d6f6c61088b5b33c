// What every connection of the host shares: the settings, the static site,
// the loaded extensions, the worker pool, the access log, and the registry of
// open connections that the connection limit and the shutdown work from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/access_log.h"
#include "host/extension_loader.h"
#include "host/options.h"
#include "host/static_files.h"
#include "host/worker_pool.h"

namespace isapihost {

class HttpConnection;

class ConnectionRegistry {
 public:
  std::uint64_t Add(const std::shared_ptr<HttpConnection>& connection);
  void Remove(std::uint64_t id) noexcept;
  std::size_t Count();
  // Asks every open connection to finish its request in flight and close.
  void StopAll();

 private:
  std::mutex lock_;  // guards open_ and next_id_
  std::unordered_map<std::uint64_t, std::weak_ptr<HttpConnection>> open_;
  std::uint64_t next_id_ = 0;
};

// Built by named fields (ServerState{.options = ..., .workers = ...}); every
// field without a reference has its default here.
struct ServerState {
  const Options& options;
  std::unique_ptr<StaticSite> site{};  // null when no --site was given
  std::vector<std::unique_ptr<LoadedExtension>> extensions{};
  WorkerPool& workers;
  AccessLog& access_log;
  ConnectionRegistry connections{};
  std::atomic<bool> stopping{false};
  unsigned short port = 0;  // the port actually bound

  // The extension whose URL is the path or a prefix of it followed by "/".
  const LoadedExtension* ExtensionFor(std::string_view path) const;
};

}  // namespace isapihost
