// A web server in miniature for tests: loads the built qornisapi.so with
// dlopen as a server does, calls GetExtensionVersion once, builds request
// blocks and captures every WriteClient call.
#pragma once

#include <cstdint>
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
};

class ExtensionDouble {
 public:
  // The process-wide instance over the library built by this tree.
  static ExtensionDouble& Instance();

  explicit ExtensionDouble(const std::string& library_path);
  ~ExtensionDouble();
  ExtensionDouble(const ExtensionDouble&) = delete;
  ExtensionDouble& operator=(const ExtensionDouble&) = delete;

  // What GetExtensionVersion wrote at load.
  const HSE_VERSION_INFO& Version() const { return version_; }

  // One request. `available` overrides cbAvailable (default: the body size).
  Exchange Call(std::string_view method, std::string_view query, std::string_view body,
                std::optional<DWORD> available = std::nullopt) const;
  Exchange Get(std::string_view query) const { return Call("GET", query, {}); }
  Exchange Post(std::string_view body) const { return Call("POST", {}, body); }

  // The page of a request, for handler tests.
  std::string GetPage(std::string_view query) const { return Get(query).Page(); }
  std::string PostPage(std::string_view body) const { return Post(body).Page(); }

 private:
  void* library_ = nullptr;
  HttpExtensionProcFn proc_ = nullptr;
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
