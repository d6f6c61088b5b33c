// A test extension that lacks HttpExtensionProc: the host must name the
// missing entry point and the file, and stop.
#include "isapi/isapi.h"

extern "C" {
BOOL GetExtensionVersion(HSE_VERSION_INFO* info) {
  info->dwExtensionVersion = HSE_VERSION;
  return TRUE_VALUE;
}
}
