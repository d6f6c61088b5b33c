// The health page: what it says, and the connection step that sends it. The
// answer is small, never cached, and closes its connection.
#include "host/health_page.h"

#include <ctime>
#include <type_traits>

#include "host/http_connection.h"
#include "host/static_files.h"

namespace isapihost {
namespace {

LoadedExtension* being_loaded = nullptr;

std::string_view DatabaseLine(LoadedExtension::DatabaseContact contact) {
  switch (contact) {
    case LoadedExtension::DatabaseContact::none: return "no database contact yet";
    case LoadedExtension::DatabaseContact::answered: return "the database answered";
    case LoadedExtension::DatabaseContact::failed: return "the database did not answer";
    case LoadedExtension::DatabaseContact::unknown: break;
  }
  return "";
}

}  // namespace

ExtensionBeingLoaded::ExtensionBeingLoaded(LoadedExtension& extension) noexcept { being_loaded = &extension; }

ExtensionBeingLoaded::~ExtensionBeingLoaded() noexcept { being_loaded = nullptr; }

Health CheckHealth(const ServerState& state) {
  Health health;
  health.text = state.stopping ? "stopping\n" : "serving\n";
  if (state.stopping) health.status = 503;
  for (const auto& extension : state.extensions) {
    const LoadedExtension::DatabaseContact contact = extension->LastDatabaseContact();
    if (contact == LoadedExtension::DatabaseContact::unknown) continue;
    if (contact == LoadedExtension::DatabaseContact::failed) health.status = 503;
    health.text += extension->url();
    health.text += ": ";
    health.text += DatabaseLine(contact);
    health.text += '\n';
  }
  return health;
}

void HttpConnection::serve_health() {
  const auto& request = parser_->get();
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return send_error(http::status::method_not_allowed, false);
  const Health health = CheckHealth(state_);
  std::string head = request.version() == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  head += std::to_string(health.status) + ' ';
  head += std::string_view(http::obsolete_reason(static_cast<http::status>(health.status)));
  head += "\r\nServer: isapihost\r\nDate: " + HttpDate(std::time(nullptr));
  head += "\r\nConnection: close\r\nCache-Control: no-store\r\nContent-Type: text/plain; charset=utf-8";
  head += "\r\nContent-Length: " + std::to_string(health.text.size()) + "\r\n\r\n";
  const std::size_t head_bytes = head.size();
  if (request.method() != http::verb::head) head += health.text;
  do_send(std::move(head), head_bytes, health.status, false);
}

}  // namespace isapihost

// The host's end of the health channel (isapi/isapi.h, kTakeDatabaseContact),
// exported from the executable (host/CMakeLists.txt) so that the extension
// finds it with dlsym.
extern "C" __attribute__((visibility("default"))) void isapihost_take_database_contact(DatabaseContactReportFn report) {
  static_assert(std::is_same_v<decltype(&isapihost_take_database_contact), TakeDatabaseContactFn>);
  if (isapihost::being_loaded != nullptr && report != nullptr) isapihost::being_loaded->TakeContactReport(report);
}
