// Private files on Windows: none are read, as this build keeps no session
// store (the settings that name them are refused before this is asked).
#include "platform/private_file.h"

namespace qornisapi::platform {

PrivateFileRead ReadPrivateFile(const std::string& path, std::size_t) {
  return {{}, path + ": is not read in this build"};
}

std::string MakePrivateFileIfMissing(const std::string& path) {
  return path + ": is not made in this build";
}

}  // namespace qornisapi::platform
