// The health page: what it says (answers.h writes it: small, never cached,
// closing its connection), and the host's end of the health channel.
#include "host/health_page.h"

#include <type_traits>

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

ExtensionBeingLoaded::ExtensionBeingLoaded(LoadedExtension& extension) noexcept {
  being_loaded = &extension;
}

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

}  // namespace isapihost

// The host's end of the health channel (isapi/isapi.h, kTakeDatabaseContact),
// exported from the executable (host/CMakeLists.txt) so that the extension
// finds it with dlsym.
extern "C" __attribute__((visibility("default"))) void isapihost_take_database_contact(
    DatabaseContactReportFn report) {
  static_assert(std::is_same_v<decltype(&isapihost_take_database_contact), TakeDatabaseContactFn>);
  if (isapihost::being_loaded != nullptr && report != nullptr)
    isapihost::being_loaded->TakeContactReport(report);
}
