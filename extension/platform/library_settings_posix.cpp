// Settings on Linux: nothing beside the library.
#include "platform/library_settings.h"

namespace qornisapi::platform {

SettingsBeside SettingsBesideTheLibrary() { return {}; }

}  // namespace qornisapi::platform
