// Where the operator's settings come from besides the host and the environment.
#pragma once

#include <string>
#include <vector>

#include "setting_sources.h"

namespace qornisapi::platform {

// The settings beside the library, and the problems of reading them, one
// line each ("qornisapi.conf:LINE: what is wrong").
struct SettingsBeside {
  NamedSettings settings;
  std::vector<std::string> problems;
};

// On Linux none: the host hands the settings over, or the environment holds
// them. On Windows, where a web server's environment is not the operator's
// to set per site, the files beside the DLL: each "QORN_NAME=value" line of
// qornisapi.conf, and QORN_DATASOURCES naming qornisapi.datasources unless
// the file names another. They are asked after the environment
// (setting_sources.h), so that a setting there wins over the file's.
SettingsBeside SettingsBesideTheLibrary();

}  // namespace qornisapi::platform
