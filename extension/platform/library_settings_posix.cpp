// Settings on Linux: the environment alone.
#include "platform/library_settings.h"

namespace qornisapi::platform {

std::vector<std::string> LoadSettingsBesideTheLibrary() { return {}; }

}  // namespace qornisapi::platform
