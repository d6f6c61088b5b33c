// The request as the handlers see it: the per-thread reference to the request
// block, the two decoders that turn a URL-encoded body or query string into the
// ParameterList, and the lookup every handler reads its parameters with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "isapi/isapi.h"

namespace IsapiHlp {

// The decoded parameters of one request: one line per item, in request order,
// each line exactly the decoded item (it may be empty, lack "=", or hold several).
using ParameterList = std::vector<std::string>;

// The request block of the request this thread is serving. Set by the entry
// point at the start of every request; never shared between threads.
extern thread_local EXTENSION_CONTROL_BLOCK* CurrentRequest;

// The method of the current request, up to its terminating zero byte.
std::string_view RequestMethod();

// Appends the items of the body bytes delivered with the current request
// (cbAvailable bytes at lpbData). A count that is negative as a signed 32-bit
// number appends nothing.
void DecodeBodyParameters(ParameterList& list);

// Appends the items of the query string of the current request.
void DecodeQueryParameters(ParameterList& list);

// Decodes `source` into `list`: "&" ends an item, "+" is a blank, "%XY" is the
// byte 16*HexDigitValue(X)+HexDigitValue(Y) modulo 256. Never reads past
// `source`; an escape cut off by the end appends nothing.
void DecodeParameters(std::string_view source, ParameterList& list);

// The value after the first "=" of the first line whose name equals `name`
// with letter case ignored; empty when there is none. Points into `list`.
std::string_view ParameterValue(const ParameterList& list, std::string_view name);

// The server variable `name` of the current request (HTTP_COOKIE,
// REMOTE_ADDR, HTTPS), read through GetServerVariable; nullopt when the
// server has none or offers no such callback.
std::optional<std::string> ServerVariable(const char* name);

// The one header line the answer to the current request carries besides the
// fixed ones: the session cookie of a login or logout in browser scope. Kept
// per thread, emptied by the entry point before each request; the text is the
// value after "Set-Cookie: ".
void SetResponseCookie(std::string cookie);
const std::string& ResponseCookie();
void ClearResponseCookie();

// The digit value of an escape character; defined for every byte.
unsigned char HexDigitValue(unsigned char c);

}  // namespace IsapiHlp
