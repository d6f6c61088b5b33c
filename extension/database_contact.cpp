// How the last contact with the database ended, handed to the host for its
// health page, and the probe the host calls while it failed; both are the
// health channel of isapi/isapi.h. For the first the library exports
// nothing: GetExtensionVersion looks for the host's kTakeDatabaseContact and,
// where the host has one, gives it the function that tells. The probe is the
// export ProbeDatabaseContact. Any other host loads the library as before.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "adodb/adodb.h"
#include "isapi/isapi.h"
#include "loaded_site.h"
#include "platform/export.h"
#include "platform/host_function.h"
#include "site.h"

namespace {

int ReportContact() {
  static_assert(std::is_same_v<decltype(&ReportContact), DatabaseContactReportFn>);
  const qornisapi::Site* site = qornisapi::LoadedSite();
  if (site == nullptr) return kDatabaseContactNone;  // not loaded: no contact made
  switch (site->database_client().LastDatabaseContact()) {
    case adodb::DatabaseContact::None: return kDatabaseContactNone;
    case adodb::DatabaseContact::Answered: return kDatabaseContactAnswered;
    case adodb::DatabaseContact::Failed: return kDatabaseContactFailed;
  }
  return kDatabaseContactNone;
}

}  // namespace

void qornisapi::HandDatabaseContactToTheHost() {
  void* symbol = qornisapi::platform::HostFunction(kTakeDatabaseContact);
  if (symbol == nullptr) return;
  TakeDatabaseContactFn take = nullptr;
  static_assert(sizeof(take) == sizeof(symbol));
  std::memcpy(&take, &symbol, sizeof(take));  // object to function pointer, as the lookup intends
  take(ReportContact);
}

// The logins this process holds already are the only ones tried: the
// process-wide one, and in browser scope those of the live sessions. Without
// any, nothing is tried; no page's password is ever kept for it.
QORN_EXPORT void ProbeDatabaseContact() {
  static_assert(std::is_same_v<decltype(&ProbeDatabaseContact), ProbeDatabaseContactFn>);
  try {
    qornisapi::Site* site = qornisapi::LoadedSite();
    if (site == nullptr) return;  // not loaded: no logins held
    adodb::Client& client = site->database_client();
    if (client.LastDatabaseContact() == adodb::DatabaseContact::Answered)
      return;  // nothing to learn
    std::vector<std::string> held = site->sessions().HeldSettings(site->login_settings());
    std::string process_login = site->connection_text().Copy();
    if (!process_login.empty()) held.push_back(std::move(process_login));
    client.ProbeFailedDataSources(held);
  } catch (...) {
    // Out of memory: no probe this time; the host asks again.
  }
}
