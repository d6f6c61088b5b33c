// The connection registry and the extension lookup by URL.
#include "host/server_state.h"

#include "host/http_connection.h"

namespace isapihost {

std::uint64_t ConnectionRegistry::Add(const std::shared_ptr<HttpConnection>& connection) {
  std::lock_guard guard(lock_);
  std::uint64_t id = ++next_id_;
  open_.emplace(id, connection);
  return id;
}

void ConnectionRegistry::Remove(std::uint64_t id) noexcept {
  std::lock_guard guard(lock_);
  open_.erase(id);
}

std::size_t ConnectionRegistry::Count() {
  std::lock_guard guard(lock_);
  return open_.size();
}

void ConnectionRegistry::StopAll() {
  std::vector<std::shared_ptr<HttpConnection>> alive;
  {
    std::lock_guard guard(lock_);
    for (auto& [id, weak] : open_)
      if (auto connection = weak.lock()) alive.push_back(std::move(connection));
  }
  // Outside the lock: a connection that closes now removes itself.
  for (auto& connection : alive) connection->StopSoon();
}

const LoadedExtension* ServerState::ExtensionFor(std::string_view path) const {
  // A handful of extensions at most: a scan is enough.
  for (const auto& extension : extensions) {
    const std::string& url = extension->url();
    if (path.size() >= url.size() && path.compare(0, url.size(), url) == 0 &&
        (path.size() == url.size() || path[url.size()] == '/'))
      return extension.get();
  }
  return nullptr;
}

}  // namespace isapihost
