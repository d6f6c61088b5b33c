// One extension call: the request block the extension reads, and the server
// callbacks it calls back through (GetServerVariable, WriteClient, ReadClient,
// ServerSupportFunction). Runs on a worker thread; WriteClient writes the
// extension's bytes to the client socket as they are, synchronously, while the
// connection leaves the socket alone until the call has returned.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/extension_loader.h"
#include "isapi/isapi.h"

namespace isapihost {

// What the connection hands over about one request.
struct ExtensionRequest {
  std::string method;
  std::string query;           // raw, never decoded
  std::string script_name;     // the extension's URL
  std::string path_info;       // what follows the URL, "" or "/..."
  std::string path_translated; // path_info below the site folder
  std::string content_type;
  std::string body;            // the whole body; larger ones never get here
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string server_name;     // from the Host header, without the port
  std::string server_port;
  std::string server_protocol; // "HTTP/1.1"
  std::string remote_address;
};

class ExtensionCall {
 public:
  // WRITE_TIMEOUT bounds all of the call's writes together.
  ExtensionCall(ExtensionRequest request, int socket, std::chrono::milliseconds write_timeout);
  ExtensionCall(const ExtensionCall&) = delete;
  ExtensionCall& operator=(const ExtensionCall&) = delete;

  // Builds the request block and calls the extension; never throws.
  DWORD Run(const LoadedExtension& extension) noexcept;

  std::size_t bytes_written() const { return bytes_written_; }
  // Bytes after the end of the extension's header block, for the access log.
  std::size_t body_bytes() const;
  // The status of the extension's status line, else what it set in the block.
  unsigned status() const;
  bool write_failed() const { return write_failed_; }

  // The value of a server variable; nullopt when it has none.
  std::optional<std::string> Variable(std::string_view name) const;

 private:
  static ExtensionCall& From(HCONN conn) { return *static_cast<ExtensionCall*>(conn); }
  static BOOL GetServerVariable(HCONN conn, char* name, void* buffer, DWORD* size);
  static BOOL WriteClient(HCONN conn, void* buffer, DWORD* bytes, DWORD reserved);
  static BOOL ReadClient(HCONN conn, void* buffer, DWORD* size);
  static BOOL ServerSupportFunction(HCONN conn, DWORD request, void* buffer, DWORD* size, DWORD* type);

  bool WriteAll(const unsigned char* data, std::size_t size);

  ExtensionRequest request_;
  int socket_;
  std::chrono::milliseconds write_timeout_;
  std::optional<std::chrono::steady_clock::time_point> write_deadline_;  // set at the first write
  EXTENSION_CONTROL_BLOCK block_{};
  std::size_t bytes_written_ = 0;
  std::string head_;  // the first bytes written, to find the status line and header end
  bool write_failed_ = false;
};

}  // namespace isapihost
