// One extension call: the request block the extension reads, and the server
// callbacks it calls back through (GetServerVariable, WriteClient, ReadClient,
// ServerSupportFunction). Runs on a worker thread, or on the connection's
// network thread where the extension says it will not wait (MayWait);
// WriteClient keeps the extension's bytes as they are, within the budget for
// answers in flight, and the connection sends them once the call has
// returned, so the call never waits on a client.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/extension_loader.h"
#include "host/memory_budget.h"
#include "isapi/isapi.h"

namespace isapihost {

// What the connection hands over about one request.
struct ExtensionRequest {
  std::string method;           // a HEAD request is run as GET; the host sends the head only
  std::string query;            // raw, never decoded
  std::string script_name;      // the extension's URL
  std::string path_info;        // what follows the URL, "" or "/..."
  std::string path_translated;  // path_info below the site folder
  std::string content_type;
  std::string body;  // the whole body; larger ones never get here
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string server_name;  // from the Host header, without the port
  std::string server_port;
  std::string server_protocol;  // "HTTP/1.1"
  std::string remote_address;
  bool https = false;  // the client came over TLS (said by a trusted proxy)
};

class ExtensionCall {
 public:
  // The answer is held in memory taken from ANSWERS.
  ExtensionCall(ExtensionRequest request, MemoryBudget& answers);
  ExtensionCall(const ExtensionCall&) = delete;
  ExtensionCall& operator=(const ExtensionCall&) = delete;

  // Builds the request block and calls the extension; never throws.
  DWORD Run(const LoadedExtension& extension) noexcept;
  // Whether the extension says the call may wait on a database server
  // (LoadedExtension::CallMayWait), asked with the request block Run passes.
  bool MayWait(const LoadedExtension& extension) noexcept;

  // Everything the extension wrote, as it wrote it.
  const std::string& answer() const { return answer_; }
  // Bytes of the answer up to and with the empty line after its headers;
  // all of it when it has none.
  std::size_t head_bytes() const;
  // The status of the extension's status line, else what it set in the block.
  unsigned status() const;
  // A write would have passed the budget for answers in flight; the answer is dropped.
  bool over_budget() const { return over_budget_; }
  // The answer and the memory it holds of the budget, for the connection to send.
  std::string TakeAnswer() { return std::move(answer_); }
  BudgetShare TakeShare() { return std::move(share_); }

  // The value of a server variable; nullopt when it has none.
  std::optional<std::string> Variable(std::string_view name) const;

 private:
  static ExtensionCall& From(HCONN conn) { return *static_cast<ExtensionCall*>(conn); }
  static BOOL GetServerVariable(HCONN conn, char* name, void* buffer, DWORD* size);
  static BOOL WriteClient(HCONN conn, void* buffer, DWORD* bytes, DWORD reserved);
  static BOOL ReadClient(HCONN conn, void* buffer, DWORD* size);
  static BOOL ServerSupportFunction(HCONN conn, DWORD request, void* buffer, DWORD* size,
                                    DWORD* type);

  bool Keep(const unsigned char* data, std::size_t size);
  // Fills block_ from request_ (again: the extension may have changed the status field).
  void FillBlock() noexcept;

  ExtensionRequest request_;
  EXTENSION_CONTROL_BLOCK block_{};
  std::string answer_;
  BudgetShare share_;  // the bytes of answer_, taken from the budget
  bool over_budget_ = false;
};

}  // namespace isapihost
