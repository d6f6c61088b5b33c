// The host's functions on Windows: the exports of the program's own module.
#include "platform/host_function.h"

#include <windows.h>

#include <cstring>

namespace qornisapi::platform {

void* HostFunction(const char* name) {
  FARPROC found = GetProcAddress(GetModuleHandleW(nullptr), name);
  void* address = nullptr;
  static_assert(sizeof(address) == sizeof(found));
  std::memcpy(&address, &found, sizeof(address));
  return address;
}

}  // namespace qornisapi::platform
