// Making the Site from its settings.
#include "site.h"

#include <utility>

#include "catalogue_versions.h"

namespace qornisapi {

// A catalogue newer than the schema this build knows is refused at the connect.
Site::Site(Settings settings)
    : settings_(std::move(settings)),
      database_client_(qorn_schema::kCatalogueVersion, settings_.database) {
  database_client_.LimitPool(settings_.pool_limit);
}

}  // namespace qornisapi
