// The in-process Site: its requests go to qornisapi::ServeRequest.
#include "site_double.h"

#include <utility>

#include "serve_request.h"

namespace qorn_test {

// Routes each request block to ServeRequest with this object's own Site. The base is built before
// site_, so the handler looks site_up through this only when called.
SiteDouble::SiteDouble(qornisapi::Settings settings)
    : ExtensionDouble(
          [this](EXTENSION_CONTROL_BLOCK* ecb) { return qornisapi::ServeRequest(*site_, ecb); }),
      site_(std::make_unique<qornisapi::Site>(std::move(settings))) {}

qornisapi::Settings ScopeSettings(operationen::LoginScope scope) {
  qornisapi::Settings settings;
  settings.login.scope = scope;
  return settings;
}

}  // namespace qorn_test
