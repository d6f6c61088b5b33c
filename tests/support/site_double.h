// A Site made in the test's own process with the settings the test needs,
// served through the same request blocks as the loaded library
// (ExtensionDouble): so that sites of either login scope, of a short idle
// time or of another decimal separator serve side by side in one process.
#pragma once

#include <memory>

#include "extension_double.h"
#include "settings.h"
#include "site.h"

namespace qorn_test {

class SiteDouble : public ExtensionDouble {
 public:
  explicit SiteDouble(qornisapi::Settings settings);

  qornisapi::Site& site() const { return *site_; }

 private:
  std::unique_ptr<qornisapi::Site> site_;
};

// The settings of a site without any setting of the operator's but its login scope.
qornisapi::Settings ScopeSettings(operationen::LoginScope scope);

}  // namespace qorn_test
