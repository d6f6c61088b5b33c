// A test extension whose GetExtensionVersion refuses to start: the host must
// stop with a clear message and a non-zero exit.
#include "isapi/isapi.h"

extern "C" {
BOOL GetExtensionVersion(HSE_VERSION_INFO* /*info*/) { return FALSE_VALUE; }
DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* /*block*/) { return HSE_STATUS_ERROR; }
}
