// Loading and unloading of extension libraries with dlopen. Only files named
// on the command line are ever loaded, once each, before any connection.
#include "host/extension_loader.h"

#include "host/health_page.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace isapihost {
namespace {

// Termination flag the server passes at shutdown: the extension must unload.
constexpr DWORD terminate_must_unload = 1;

// Gives null when the library has no symbol of that name, so each caller decides whether the
// export is required or optional.
template <typename Fn>
Fn LookUp(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  Fn function = nullptr;
  static_assert(sizeof(function) == sizeof(symbol));
  std::memcpy(&function, &symbol,
              sizeof(function));  // object to function pointer, as dlsym intends
  return function;
}

}  // namespace

void LoadedExtension::DlClose::operator()(void* handle) const noexcept {
  if (handle != nullptr) dlclose(handle);
}

LoadedExtension::LoadedExtension(std::string url, const std::string& file,
                                 const HandedSettings& settings)
    : url_(std::move(url)), file_(file) {
  // RTLD_NOW: a missing symbol fails here at start-up, not in the first request.
  // The extension may hand over its health report while it loads, up to the
  // end of GetExtensionVersion.
  const ExtensionBeingLoaded loading(*this);
  // From here library_ owns the handle. A throw further down unloads the library through it, but
  // does not run ~LoadedExtension, so TerminateExtension is not called for an extension that
  // failed to start.
  library_.reset(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library_) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load extension " + file + ": " +
                             (reason ? reason : "unknown error"));
  }
  auto get_version = LookUp<GetExtensionVersionFn>(library_.get(), "GetExtensionVersion");
  if (get_version == nullptr)
    throw std::runtime_error("no entry point GetExtensionVersion in " + file);
  proc_ = LookUp<HttpExtensionProcFn>(library_.get(), "HttpExtensionProc");
  if (proc_ == nullptr) throw std::runtime_error("no entry point HttpExtensionProc in " + file);
  // These three exports are optional, and a null pointer is a valid state: Terminate does nothing,
  // CanProbe is false, and CallMayWait answers true.
  terminate_ = LookUp<TerminateExtensionFn>(library_.get(), "TerminateExtension");
  probe_ = LookUp<ProbeDatabaseContactFn>(library_.get(), kProbeDatabaseContact);
  may_wait_ = LookUp<ExtensionCallMayWaitFn>(library_.get(), kExtensionCallMayWait);

  // Must come before get_version, the call in which the extension may refuse to start.
  settings.HandTo(LookUp<TakeExtensionSettingsFn>(library_.get(), kTakeExtensionSettings));
  HSE_VERSION_INFO info{};
  if (get_version(&info) == FALSE_VALUE)
    throw std::runtime_error("GetExtensionVersion of " + file + " refused to start");
  // The description is a fixed field that need not end in a zero byte.
  description_.assign(info.lpszExtensionDesc,
                      strnlen(info.lpszExtensionDesc, sizeof(info.lpszExtensionDesc)));
  version_ = info.dwExtensionVersion;
}

// A report value outside the three known ones counts as unknown, as does having no report function
// at all; the database probe leaves such an extension alone.
LoadedExtension::DatabaseContact LoadedExtension::LastDatabaseContact() const noexcept {
  if (database_contact_ == nullptr) return DatabaseContact::unknown;
  switch (database_contact_()) {
    case kDatabaseContactNone: return DatabaseContact::none;
    case kDatabaseContactAnswered: return DatabaseContact::answered;
    case kDatabaseContactFailed: return DatabaseContact::failed;
    default: return DatabaseContact::unknown;
  }
}

void LoadedExtension::Terminate() noexcept {
  if (terminate_ != nullptr) {
    // The member is cleared before the call, so an explicit Terminate followed by the destructor's
    // reaches the extension once.
    auto terminate = terminate_;
    terminate_ = nullptr;
    terminate(terminate_must_unload);
  }
}

// The body runs before the members are destroyed, so the library is still loaded during
// TerminateExtension; library_ closes it afterwards.
LoadedExtension::~LoadedExtension() noexcept { Terminate(); }

// Follows the constructor's steps but collects problems instead of throwing, so a library lacking
// both entry points gets two lines. The handle is closed on every return.
std::vector<std::string> CheckExtensionFile(const std::string& file,
                                            const HandedSettings& settings) {
  std::vector<std::string> problems;
  std::unique_ptr<void, LoadedExtension::DlClose> library(
      dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) {
    const char* reason = dlerror();
    problems.push_back("cannot load extension " + file + ": " +
                       (reason ? reason : "unknown error"));
    return problems;
  }
  auto get_version = LookUp<GetExtensionVersionFn>(library.get(), "GetExtensionVersion");
  if (get_version == nullptr) problems.push_back("no entry point GetExtensionVersion in " + file);
  if (LookUp<HttpExtensionProcFn>(library.get(), "HttpExtensionProc") == nullptr)
    problems.push_back("no entry point HttpExtensionProc in " + file);
  // Nothing in the library is called unless both entry points exist; past this line the list is
  // empty.
  if (!problems.empty()) return problems;

  settings.HandTo(LookUp<TakeExtensionSettingsFn>(library.get(), kTakeExtensionSettings));
  if (auto check = LookUp<CheckExtensionSettingsFn>(library.get(), kCheckExtensionSettings)) {
    // Captures nothing, so that it converts to a plain function pointer; the list travels through
    // context instead. Each text is copied into a string, which outlives the unloading of the
    // library.
    ExtensionProblemFn collect = [](void* context, const char* problem) {
      if (problem != nullptr)
        static_cast<std::vector<std::string>*>(context)->emplace_back(problem);
    };
    const DWORD count = check(collect, &problems);
    // A count of 2 with no text delivered would otherwise return an empty list, which reads as
    // success.
    if (count != 0 && problems.empty())
      problems.push_back("the settings of " + file + " have problems it does not name");
    return problems;
  }
  HSE_VERSION_INFO info{};
  // Only a start that succeeded is stopped again; after a refusal TerminateExtension is not
  // called.
  if (get_version(&info) == FALSE_VALUE)
    problems.push_back("GetExtensionVersion of " + file + " refused to start");
  else if (auto terminate = LookUp<TerminateExtensionFn>(library.get(), "TerminateExtension"))
    terminate(terminate_must_unload);
  return problems;
}

}  // namespace isapihost
