// The request as the handlers see it: the request block with its decoded
// parameters (Request), the decoder that turns a URL-encoded body or query
// string into the ParameterList, and the lookup the parameters are read with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "isapi/isapi.h"

namespace qornisapi {
class Site;
}

namespace IsapiHlp {

// The decoded parameters of one request: one line per item, in request order,
// each line exactly the decoded item (it may be empty, lack "=", or hold several).
using ParameterList = std::vector<std::string>;

// Decodes `source` into `list`: "&" ends an item, "+" is a blank, "%XY" is the
// byte 16*HexDigitValue(X)+HexDigitValue(Y) modulo 256. Never reads past
// `source`; an escape cut off by the end appends nothing.
void DecodeParameters(std::string_view source, ParameterList& list);

// The value after the first "=" of the first line whose name equals `name`
// with letter case ignored; empty when there is none. Points into `list`.
std::string_view ParameterValue(const ParameterList& list, std::string_view name);

// The digit value of an escape character; defined for every byte.
unsigned char HexDigitValue(unsigned char c);

// The name of a request parameter, the only thing Request::Parameter takes:
// made from text only explicitly, so that no literal can name a parameter
// where one is read. The site's parameter names are made once, in the
// wortschatz.h files of operationen/.
class ParameterName {
 public:
  explicit constexpr ParameterName(std::string_view text) : text_(text) {}
  constexpr std::string_view text() const { return text_; }
  // Written as it stands, as a form field's ID and NAME for one.
  constexpr operator std::string_view() const { return text_; }

 private:
  std::string_view text_;
};

// One request as the entry point hands it to a handler: the server's request
// block, the parameters decoded from it once, the Site it is served by, and
// the one header line the answer carries besides the fixed ones. Lives for
// the request only.
class Request {
 public:
  // POST decodes the body bytes delivered with the request (cbAvailable bytes
  // at lpbData; a count negative as a signed 32-bit number decodes nothing),
  // GET the query string; any other method decodes nothing.
  Request(EXTENSION_CONTROL_BLOCK& block, qornisapi::Site& site);

  // The state the request is served with: settings, logins, locks.
  qornisapi::Site& site() const { return site_; }

  // The method, up to its terminating zero byte.
  std::string_view Method() const { return method_; }
  // ParameterValue of the decoded parameters.
  std::string_view Parameter(ParameterName name) const {
    return ParameterValue(parameters_, name.text());
  }

  // The server variable `name` (HTTP_COOKIE, REMOTE_ADDR, HTTPS), read through
  // GetServerVariable; nullopt when the server has none or offers no such callback.
  std::optional<std::string> ServerVariable(const char* name) const;

  // The session cookie of a login or logout in browser scope: the text after
  // "Set-Cookie: "; empty for no such line.
  void SetResponseCookie(std::string cookie) { response_cookie_ = std::move(cookie); }
  const std::string& ResponseCookie() const { return response_cookie_; }

 private:
  EXTENSION_CONTROL_BLOCK& block_;
  qornisapi::Site& site_;
  std::string_view method_;
  ParameterList parameters_;
  std::string response_cookie_;
};

}  // namespace IsapiHlp
