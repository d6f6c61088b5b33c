// The Windows test host: one call of the extension for one request, as the
// platform's server makes it: the request block with the read-ahead part of
// the body, and the callbacks (WriteClient sends at once and returns when the
// bytes are sent; ReadClient reads the rest of the body from the socket).
#pragma once

// winsock2.h before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "http_request.h"
#include "isapi/isapi.h"

namespace test_host {

// What the server says about itself and the connection.
struct CallContext {
  std::string script_name;  // the extension's URL
  std::string site;         // PATH_TRANSLATED is this followed by the path info
  std::string server_port;
  std::string remote_address;
};

class ExtensionCall {
 public:
  ExtensionCall(SOCKET socket, HttpRequest request, CallContext context);
  ExtensionCall(const ExtensionCall&) = delete;
  ExtensionCall& operator=(const ExtensionCall&) = delete;

  // Fills the request block and calls PROC; its status.
  DWORD Run(HttpExtensionProcFn proc);
  // Bytes the extension wrote.
  std::size_t written() const { return written_; }
  // Reads and drops what the extension left of the body, so that closing the
  // connection does not reset it under the answer.
  void DrainBody();

 private:
  static ExtensionCall& From(HCONN conn) { return *static_cast<ExtensionCall*>(conn); }
  static BOOL ISAPI_CALL GetServerVariable(HCONN conn, char* name, void* buffer, DWORD* size);
  static BOOL ISAPI_CALL WriteClient(HCONN conn, void* buffer, DWORD* bytes, DWORD flags);
  static BOOL ISAPI_CALL ReadClient(HCONN conn, void* buffer, DWORD* size);
  static BOOL ISAPI_CALL ServerSupportFunction(HCONN conn, DWORD request, void* buffer, DWORD* size,
                                               DWORD* type);

  std::optional<std::string> Variable(const std::string& name) const;

  SOCKET socket_;
  HttpRequest request_;
  CallContext context_;
  std::string path_info_;
  std::string path_translated_;
  std::string content_type_;
  std::string body_left_;       // received beyond the read-ahead, not yet handed to ReadClient
  std::size_t unreceived_ = 0;  // body bytes still in the socket
  std::size_t written_ = 0;
  EXTENSION_CONTROL_BLOCK block_{};
};

}  // namespace test_host
