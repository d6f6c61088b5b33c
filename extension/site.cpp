// Making the Site from its settings.
#include "site.h"

#include <string>
#include <utility>

#include "catalogue_versions.h"
#include "operationen/anmeldung/sitzungsablage.h"

namespace qornisapi {

// A catalogue newer than the schema this build knows is refused at the connect.
Site::Site(Settings settings)
    : settings_(std::move(settings)),
      database_client_(qorn_schema::kCatalogueVersion, settings_.database) {
  database_client_.LimitPool(settings_.pool_limit);
  if (!settings_.session_store.IsShared()) {
    sessions_ = std::make_unique<operationen::SessionTable>();
    return;
  }
  try {
    sessions_ =
        std::make_unique<operationen::SessionStore>(settings_.session_store, database_client_);
  } catch (const adodb::Error& e) {
    throw adodb::Error(std::string("QORN_SESSION_STORE cannot be opened: ") + e.what());
  }
}

}  // namespace qornisapi
