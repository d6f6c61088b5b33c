// One loaded web-server extension: the library handle and its entry points.
// Loading looks up both required exports, hands the extension its settings
// where it takes them (extension_settings.h) and calls GetExtensionVersion once;
// any failure unloads the library again and says which file and which step.
// Building request blocks and calling the extension live in request_block.h.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/extension_settings.h"
#include "isapi/isapi.h"

namespace isapihost {

class LoadedExtension {
 public:
  // Loads FILE for the URL with SETTINGS; throws std::runtime_error naming
  // the file and what failed.
  LoadedExtension(std::string url, const std::string& file, const HandedSettings& settings);
  ~LoadedExtension() noexcept;
  LoadedExtension(const LoadedExtension&) = delete;
  LoadedExtension& operator=(const LoadedExtension&) = delete;

  const std::string& url() const { return url_; }
  const std::string& file() const { return file_; }
  const std::string& description() const { return description_; }
  DWORD version() const { return version_; }

  // Runs the extension for one request block; blocks for as long as it works.
  DWORD Call(EXTENSION_CONTROL_BLOCK& block) const { return proc_(&block); }

  // Whether the call for BLOCK may wait on a database server, as the
  // extension says through its optional export (isapi.h); true, the worker
  // pool's case, for an extension without it.
  bool CallMayWait(EXTENSION_CONTROL_BLOCK& block) const {
    return may_wait_ == nullptr || may_wait_(&block) != FALSE_VALUE;
  }

  // How the extension's last contact with its database ended, if it handed
  // the host a function that tells while it was loaded (health_page.h);
  // unknown when it did not.
  enum class DatabaseContact { unknown, none, answered, failed };
  DatabaseContact LastDatabaseContact() const noexcept;
  void TakeContactReport(DatabaseContactReportFn report) noexcept { database_contact_ = report; }

  // Whether the library exports the health probe (isapi.h); Probe runs it
  // and blocks until its tries have answered or timed out. TakeProbeTurn is
  // true for the one caller that may start a probe while none runs;
  // EndProbeTurn lets the next one start.
  bool CanProbe() const noexcept { return probe_ != nullptr; }
  void Probe() const { probe_(); }
  bool TakeProbeTurn() noexcept { return !probing_.exchange(true); }
  void EndProbeTurn() noexcept { probing_ = false; }

  // Calls TerminateExtension if the library exports one; called once, after
  // the last request has finished. Idempotent.
  void Terminate() noexcept;

  // Unloads a library handle of dlopen; also the configuration check's.
  struct DlClose {
    void operator()(void* handle) const noexcept;
  };

 private:
  std::string url_;
  std::string file_;
  std::unique_ptr<void, DlClose> library_;
  HttpExtensionProcFn proc_ = nullptr;
  TerminateExtensionFn terminate_ = nullptr;
  ProbeDatabaseContactFn probe_ = nullptr;
  ExtensionCallMayWaitFn may_wait_ = nullptr;
  std::atomic<bool> probing_{false};  // a probe of this extension is queued or running
  DatabaseContactReportFn database_contact_ = nullptr;
  std::string description_;
  DWORD version_ = 0;
};

// isapihost --check-config for one extension library: loads FILE without
// starting it, and gives what would stop it from starting or serving, one
// line each: a library that cannot be loaded or lacks an entry point, and
// the problems of its settings (SETTINGS handed over first) as its check
// export names them. An extension without that export is started with
// GetExtensionVersion and stopped again.
std::vector<std::string> CheckExtensionFile(const std::string& file,
                                            const HandedSettings& settings);

}  // namespace isapihost
