// Making the Site from its settings.
#include "site.h"

#include <utility>

namespace qornisapi {

Site::Site(Settings settings) : settings_(std::move(settings)) { adodb::LimitPool(settings_.pool_limit); }

}  // namespace qornisapi
