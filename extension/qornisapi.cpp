// The exports of the extension: the hand-over of the host's settings, the
// version record at load, which makes the one Site from the settings, the
// entry point that serves one request with it (decode the parameters, run
// the handler the method and Kommando select, and write the page behind the
// HTTP/1.0 header in one synchronous write), and the check of its settings
// for isapihost --check-config (the health probe is in database_contact.cpp).
// No exception or fault crosses this boundary.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "adodb/adodb.h"
#include "command_table.h"
#include "isapi/isapi.h"
#include "IsapiHlp.h"
#include "loaded_site.h"
#include "operationen/rahmen/wortschatz.h"
#include "platform/export.h"
#include "platform/library_settings.h"
#include "serve_request.h"
#include "setting_sources.h"
#include "settings.h"

namespace {

constexpr std::string_view kExtensionDescription = "Zelmora-Datenbank-ISAPI";
constexpr std::string_view kNamesFileSetting = "QORN_DATASOURCES";

constexpr std::string_view kStatusOk = "HTTP/1.0 200 OK\r\n";
// The answer to a fault no page rule covers (memory exhausted, say): never
// reported as success.
constexpr std::string_view kStatusFault = "HTTP/1.0 500 Internal Server Error\r\n";
constexpr std::string_view kCookieStart = "Set-Cookie: ";
constexpr std::string_view kHeaderStart = "Content-Type: text/html\r\nContent-Length: ";
constexpr std::string_view kHeaderEnd = "\r\nContent:\r\n\r\n";

// Copies the description into a fixed field, zero bytes up to its full size.
template <std::size_t N>
void FillPadded(char (&field)[N]) {
  static_assert(N > kExtensionDescription.size());
  std::memset(field, 0, N);
  std::memcpy(field, kExtensionDescription.data(), kExtensionDescription.size());
}

// Status line, the session cookie when the handler set one (the login's
// answer in browser scope), the content type, the length of the page in
// decimal, the line "Content:", an empty line, then the page.
std::string Response(std::string_view status_line, std::string_view page,
                     std::string_view cookie = {}) {
  char digits[24];  // holds every size_t in decimal
  char* end = digits + sizeof digits;
  char* begin = end;
  std::size_t n = page.size();
  do {
    *--begin = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  std::string response;
  response.reserve(status_line.size() + kCookieStart.size() + cookie.size() + 2 +
                   kHeaderStart.size() + 24 + kHeaderEnd.size() + page.size());
  response += status_line;
  if (!cookie.empty()) {
    response += kCookieStart;
    response += cookie;
    response += "\r\n";
  }
  response += kHeaderStart;
  response.append(begin, end);
  response += kHeaderEnd;
  response += page;
  return response;
}

void Write(EXTENSION_CONTROL_BLOCK* ecb, std::string& response) {
  if (ecb->WriteClient == nullptr) return;
  auto bytes = static_cast<DWORD>(response.size());
  ecb->WriteClient(ecb->ConnID, response.data(), &bytes,
                   HSE_IO_SYNC);  // the result is not examined
}

// The handler the method and Kommando select; no page when there is none.
operationen::Page RunHandler(IsapiHlp::Request& request) {
  operationen::Page page;
  if (auto handler = qornisapi::FindHandler(request.Method(),
                                            request.Parameter(operationen::parameter::Kommando)))
    page = handler(request);
  return page;
}

// The settings the host handed over before the load (TakeExtensionSettings),
// and what was wrong with them.
struct HandedSettings {
  qornisapi::NamedSettings settings;
  std::vector<std::string> problems;
  bool lost = false;  // memory ran out while taking them: the load must not go on without them
};

// What the exports of the loaded library keep, and nothing else does: the
// settings the host handed over, read by GetExtensionVersion and
// CheckExtensionSettings on the loading thread; and the one Site, made by
// GetExtensionVersion before the server sends any request, read-only as a
// pointer afterwards.
struct LoadedLibrary {
  HandedSettings handed;
  std::unique_ptr<qornisapi::Site> site;
};
LoadedLibrary the_library;

// Every setting of the loaded library, from where setting_sources.h says,
// and every problem: those of the settings handed over and beside the
// library first, then those of the values.
qornisapi::SettingsRead ReadLibrarySettings() {
  const HandedSettings& handed = the_library.handed;
  qornisapi::platform::SettingsBeside beside = qornisapi::platform::SettingsBesideTheLibrary();
  qornisapi::SettingsRead read =
      qornisapi::ReadSettings(qornisapi::LibraryLookup(handed.settings, beside.settings));
  // A names file that only the environment can name is looked up there at
  // every login, as the library loaded by any other server always has; one
  // handed over or beside the library is the client's for good.
  if (!handed.settings.Names(kNamesFileSetting) && !beside.settings.Names(kNamesFileSetting))
    read.settings.database.names_file.reset();
  std::vector<std::string> problems = handed.problems;
  if (handed.lost) problems.emplace_back("the settings handed over by the host could not be taken");
  problems.insert(problems.end(), beside.problems.begin(), beside.problems.end());
  read.problems.insert(read.problems.begin(), problems.begin(), problems.end());
  return read;
}

// The answer to a request the extension cannot serve at all.
void WriteFault(EXTENSION_CONTROL_BLOCK* ecb) {
  try {
    std::string response = Response(kStatusFault, {});
    ecb->dwHttpStatusCode = 500;
    Write(ecb, response);
  } catch (...) {
    ecb->dwHttpStatusCode = 500;
  }
}

}  // namespace

namespace qornisapi {

Site* LoadedSite() { return the_library.site.get(); }

DWORD ServeRequest(Site& site, EXTENSION_CONTROL_BLOCK* ecb) {
  if (ecb == nullptr) return HSE_STATUS_ERROR;
  FillPadded(ecb->lpszLogData);
  try {
    IsapiHlp::Request request(*ecb, site);
    const operationen::Page page = RunHandler(request);
    std::string response = Response(kStatusOk, page, request.ResponseCookie());
    ecb->dwHttpStatusCode = 200;
    Write(ecb, response);
  } catch (...) {
    // The request's state, a half-made login's cookie with it, is released
    // by now; the client learns that the page could not be built.
    WriteFault(ecb);
  }
  return HSE_STATUS_SUCCESS;
}

}  // namespace qornisapi

QORN_EXPORT BOOL ISAPI_CALL GetExtensionVersion(HSE_VERSION_INFO* version) {
  static_assert(std::is_same_v<decltype(&GetExtensionVersion), GetExtensionVersionFn>);
  if (version == nullptr) return FALSE_VALUE;
  version->dwExtensionVersion = HSE_VERSION;
  FillPadded(version->lpszExtensionDesc);
  // The operator's settings; a wrong one stops the load, loudly, with one
  // line per wrong setting. A names file with a wrong line does not: it is
  // named on the error stream, and an edit takes effect at the next login
  // without a restart.
  try {
    the_library.site.reset();
    qornisapi::HandDatabaseContactToTheHost();
    qornisapi::SettingsRead read = ReadLibrarySettings();
    for (const std::string& problem : read.problems)
      std::fprintf(stderr, "qornisapi: %s\n", problem.c_str());
    if (!read.problems.empty()) return FALSE_VALUE;
    the_library.site = std::make_unique<qornisapi::Site>(std::move(read.settings));
    the_library.site->database_client().WatchNamesFile();
    return TRUE_VALUE;
  } catch (const adodb::Error& e) {  // the session store the settings name did not open
    std::fprintf(stderr, "qornisapi: %s\n", e.what());
    the_library.site.reset();
    return FALSE_VALUE;
  } catch (...) {
    the_library.site.reset();
    return FALSE_VALUE;
  }
}

QORN_EXPORT void TakeExtensionSettings(const char* const* settings, DWORD count) {
  static_assert(std::is_same_v<decltype(&TakeExtensionSettings), TakeExtensionSettingsFn>);
  try {
    HandedSettings taken;
    for (DWORD i = 0; settings != nullptr && i < count; ++i) {
      if (settings[i] == nullptr || !taken.settings.Add(settings[i]))
        taken.problems.push_back("a setting handed over by the host is not NAME=VALUE");
    }
    the_library.handed = std::move(taken);
  } catch (...) {
    the_library.handed.settings = {};
    the_library.handed.problems.clear();
    the_library.handed.lost = true;
  }
}

QORN_EXPORT DWORD CheckExtensionSettings(ExtensionProblemFn problem, void* context) {
  static_assert(std::is_same_v<decltype(&CheckExtensionSettings), CheckExtensionSettingsFn>);
  if (problem == nullptr) return 0;
  try {
    qornisapi::SettingsRead read = ReadLibrarySettings();
    std::vector<std::string> problems = std::move(read.problems);
    for (std::string& line : adodb::NamesFileProblems(read.settings.database))
      problems.push_back(std::move(line));
    for (const std::string& line : problems) problem(context, line.c_str());
    return static_cast<DWORD>(problems.size());
  } catch (...) {
    problem(context, "the settings could not be checked (out of memory)");
    return 1;
  }
}

QORN_EXPORT DWORD ISAPI_CALL HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
  static_assert(std::is_same_v<decltype(&HttpExtensionProc), HttpExtensionProcFn>);
  if (ecb == nullptr) return HSE_STATUS_ERROR;
  if (the_library.site == nullptr) {  // called without a successful load: no settings to serve with
    FillPadded(ecb->lpszLogData);
    WriteFault(ecb);
    return HSE_STATUS_SUCCESS;
  }
  return qornisapi::ServeRequest(*the_library.site, ecb);
}
