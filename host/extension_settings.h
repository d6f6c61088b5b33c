// The settings the host hands its extensions at load, through the
// extension's optional TakeExtensionSettings (isapi/isapi.h): every
// --extension-setting, and QORN_DATASOURCES, QORN_LOGIN_SCOPE and the session
// store's three from --datasources, --login-scope and --session-*, which win
// over one of the same name. The
// host's own environment is left as it is; an extension looks there for what
// it is not handed.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"
#include "isapi/isapi.h"

namespace isapihost {

// The texts "NAME=VALUE" handed over, and the pointers to them the export takes.
class HandedSettings {
 public:
  explicit HandedSettings(const Options& options);
  HandedSettings(const HandedSettings&) = delete;
  HandedSettings& operator=(const HandedSettings&) = delete;

  // Hands them to the library's export, if it has one; before GetExtensionVersion
  // or CheckExtensionSettings.
  void HandTo(TakeExtensionSettingsFn take) const;

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;  // into texts_, which no longer change
};

}  // namespace isapihost
