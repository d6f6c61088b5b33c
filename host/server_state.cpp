// The connection registry and the extension lookup by URL.
#include "host/server_state.h"

#include "host/http_connection.h"

namespace isapihost {

std::uint64_t ConnectionRegistry::Add(const std::shared_ptr<HttpConnection>& connection,
                                      const std::string& address, std::size_t per_client_limit) {
  std::lock_guard guard(lock_);
  std::size_t& from_address = per_address_[address];
  // With a limit of 2, the third connection from one address gets 0 and its count stays at 2.
  if (from_address >= per_client_limit) return 0;
  ++from_address;
  // Incremented before use, so ids start at 1 and 0 stays free to mean refused.
  std::uint64_t id = ++next_id_;
  open_.emplace(id, Entry{connection, address});
  return id;
}

// An id that is unknown or already removed changes nothing, so a repeated call cannot lower the
// address's count twice.
void ConnectionRegistry::Remove(std::uint64_t id) noexcept {
  std::lock_guard guard(lock_);
  auto entry = open_.find(id);
  if (entry == open_.end()) return;
  auto count = per_address_.find(entry->second.address);
  if (count != per_address_.end() && --count->second == 0) per_address_.erase(count);
  // Erased last, because the count above is looked up by the address this entry holds.
  open_.erase(entry);
}

std::size_t ConnectionRegistry::Count() {
  std::lock_guard guard(lock_);
  return open_.size();
}

std::vector<std::shared_ptr<HttpConnection>> ConnectionRegistry::Alive() {
  std::vector<std::shared_ptr<HttpConnection>> alive;
  std::lock_guard guard(lock_);
  // Entries hold weak pointers; those whose connection is already destroyed are skipped, though
  // Count still includes them until Remove.
  for (auto& [id, entry] : open_)
    if (auto connection = entry.connection.lock()) alive.push_back(std::move(connection));
  return alive;
}

// Both outside the lock: a connection that closes now removes itself.
void ConnectionRegistry::StopAll() {
  for (auto& connection : Alive()) connection->StopSoon();
}

void ConnectionRegistry::CutAll() {
  for (auto& connection : Alive()) connection->Cut();
}

}  // namespace isapihost
