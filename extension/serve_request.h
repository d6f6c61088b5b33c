// The answer to one request, served by a given Site: what HttpExtensionProc
// does with the Site of the loaded library, callable with any Site, so that
// a test serves pages with the settings it makes in its own process.
#pragma once

#include "isapi/isapi.h"
#include "site.h"

namespace qornisapi {

// Decodes the request, runs the handler its method and Kommando select and
// writes the page behind the HTTP/1.0 header in one synchronous write; a
// fault no page rule covers is answered with 500. Never throws.
DWORD ServeRequest(Site& site, EXTENSION_CONTROL_BLOCK* ecb);

}  // namespace qornisapi
