// Where the operator's settings come from besides the environment.
#pragma once

#include <string>
#include <vector>

namespace qornisapi::platform {

// On Linux nothing: the host hands the settings over in the environment. On
// Windows, where a web server's environment is not the operator's to set per
// site, the files beside the DLL: each "QORN_NAME=value" line of
// qornisapi.conf that the environment does not set already is put into it,
// and QORN_DATASOURCES, when unset, names qornisapi.datasources. Returns the
// problems, one line each ("qornisapi.conf:LINE: what is wrong").
std::vector<std::string> LoadSettingsBesideTheLibrary();

}  // namespace qornisapi::platform
