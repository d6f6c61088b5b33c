// A web server in miniature for tests: loads the built qornisapi.so with
// dlopen as a server does, calls GetExtensionVersion once, builds request
// blocks and captures every WriteClient call. The same requests go to a Site
// the test makes in its own process (site_double.h).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "isapi/isapi.h"

namespace qorn_test {

struct Exchange {
  DWORD result = 0;                 // what HttpExtensionProc returned
  DWORD status = 0;                 // dwHttpStatusCode afterwards
  std::vector<std::string> writes;  // one entry per WriteClient call
  std::string log_data;             // all 80 bytes of lpszLogData

  // All bytes written, in order.
  std::string Bytes() const;
  // The bytes after the header's empty line; empty when there is none.
  std::string Page() const;
  // The value of the header line "Set-Cookie: ..."; empty when there is none.
  std::string SetCookie() const;
};

// What one browser brings along besides its request, as the server tells the
// extension through GetServerVariable: the cookie it keeps from earlier
// answers (HTTP_COOKIE), its address (REMOTE_ADDR) and whether it came over
// TLS (HTTPS "on" or "off"). An empty text is a variable the server lacks.
struct Client {
  std::string cookie;          // "name=value", kept from the answers' Set-Cookie
  std::string remote_address;  // none by default
  bool https = false;

  // Keeps the cookie an answer sets, or drops it when the answer ends it.
  void Remember(const Exchange& exchange);
};

class ExtensionDouble {
 public:
  // The process-wide instance over the library built by this tree.
  static ExtensionDouble& Instance();

  explicit ExtensionDouble(const std::string& library_path);
  // The library handed SETTINGS ("NAME=VALUE") before its load, as isapihost
  // hands over its --extension-setting ones.
  ExtensionDouble(const std::string& library_path, const std::vector<std::string>& settings);
  // Requests served by `serve` in this process instead of a loaded library.
  using Serve = std::function<DWORD(EXTENSION_CONTROL_BLOCK*)>;
  explicit ExtensionDouble(Serve serve) : proc_(std::move(serve)) {}
  ~ExtensionDouble();
  ExtensionDouble(const ExtensionDouble&) = delete;
  ExtensionDouble& operator=(const ExtensionDouble&) = delete;

  // What GetExtensionVersion wrote at load.
  const HSE_VERSION_INFO& Version() const { return version_; }

  // One request of the default client, which keeps its cookie like a browser
  // (so the page tests run alike in either login scope). `available` overrides
  // cbAvailable (default: the body size).
  Exchange Call(std::string_view method, std::string_view query, std::string_view body,
                std::optional<DWORD> available = std::nullopt) const;
  // One request of `client`, which remembers the cookie of the answer.
  Exchange CallAs(Client& client, std::string_view method, std::string_view query,
                  std::string_view body) const;
  // The default client, for tests that set its address or TLS, or forget its cookie.
  Client DefaultClient() const;
  void SetDefaultClient(Client client) const;
  Exchange Get(std::string_view query) const { return Call("GET", query, {}); }
  Exchange Post(std::string_view body) const { return Call("POST", {}, body); }

  // The page of a request, for handler tests.
  std::string GetPage(std::string_view query) const { return Get(query).Page(); }
  std::string PostPage(std::string_view body) const { return Post(body).Page(); }

 private:
  // Loads the library, handing it SETTINGS first unless null.
  ExtensionDouble(const std::string& library_path, const std::vector<std::string>* settings);
  Exchange Send(const Client& client, std::string_view method, std::string_view query,
                std::string_view body, std::optional<DWORD> available) const;

  mutable std::mutex default_client_lock_;  // guards default_client_
  mutable Client default_client_;
  void* library_ = nullptr;
  Serve proc_;
  HSE_VERSION_INFO version_{};
};

// Percent-encodes a value for a query string or form body (bytes as they are:
// Windows-1252 stays Windows-1252).
std::string UrlEncode(std::string_view value);

// The body the login page posts: Kommando=Anmelden and its three values, encoded.
inline std::string LoginBody(std::string_view server, std::string_view user,
                             std::string_view password) {
  return "Kommando=Anmelden&Servername=" + UrlEncode(server) + "&Nutzer=" + UrlEncode(user) +
         "&Passwort=" + UrlEncode(password);
}

}  // namespace qorn_test
