// One loaded web-server extension: the library handle and its entry points.
// Loading looks up both required exports and calls GetExtensionVersion once;
// any failure unloads the library again and says which file and which step.
// Building request blocks and calling the extension live in request_block.h.
#pragma once

#include <memory>
#include <string>

#include "isapi/isapi.h"

namespace isapihost {

class LoadedExtension {
 public:
  // Loads FILE for the URL; throws std::runtime_error naming the file and what failed.
  LoadedExtension(std::string url, const std::string& file);
  ~LoadedExtension() noexcept;
  LoadedExtension(const LoadedExtension&) = delete;
  LoadedExtension& operator=(const LoadedExtension&) = delete;

  const std::string& url() const { return url_; }
  const std::string& file() const { return file_; }
  const std::string& description() const { return description_; }
  DWORD version() const { return version_; }

  // Runs the extension for one request block; blocks for as long as it works.
  DWORD Call(EXTENSION_CONTROL_BLOCK& block) const { return proc_(&block); }

  // How the extension's last contact with its database ended, if it handed
  // the host a function that tells while it was loaded (health_page.h);
  // unknown when it did not.
  enum class DatabaseContact { unknown, none, answered, failed };
  DatabaseContact LastDatabaseContact() const noexcept;
  using ContactReport = int (*)();
  void TakeContactReport(ContactReport report) noexcept { database_contact_ = report; }

  // Calls TerminateExtension if the library exports one; called once, after
  // the last request has finished. Idempotent.
  void Terminate() noexcept;

 private:
  struct DlClose {
    void operator()(void* handle) const noexcept;
  };
  std::string url_;
  std::string file_;
  std::unique_ptr<void, DlClose> library_;
  HttpExtensionProcFn proc_ = nullptr;
  TerminateExtensionFn terminate_ = nullptr;
  ContactReport database_contact_ = nullptr;
  std::string description_;
  DWORD version_ = 0;
};

}  // namespace isapihost
