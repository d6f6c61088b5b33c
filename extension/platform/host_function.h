// A function the process that loaded the extension offers by name: how the
// extension finds the host's optional hand-overs (isapi/isapi.h).
#pragma once

namespace qornisapi::platform {

// The address of NAME among the program's exports; null when it has none.
void* HostFunction(const char* name);

}  // namespace qornisapi::platform
