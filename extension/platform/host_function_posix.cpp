// The host's functions on Linux: the symbols of the program and its libraries.
#include "platform/host_function.h"

#include <dlfcn.h>

namespace qornisapi::platform {

void* HostFunction(const char* name) { return dlsym(RTLD_DEFAULT, name); }

}  // namespace qornisapi::platform
