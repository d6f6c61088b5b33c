// Building the request block and serving the extension's callbacks.
#include "host/request_block.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace isapihost {
namespace {

// Memory is taken from the budget in steps of at least this much, so a page
// written in many small pieces does not touch the shared counter per piece.
constexpr std::size_t answer_budget_step = 64 * 1024;

std::string HeaderVariableName(std::string_view header) {
  std::string name = "HTTP_";
  for (char c : header) {
    if (c == '-') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  return name;
}

}  // namespace

ExtensionCall::ExtensionCall(ExtensionRequest request, MemoryBudget& answers)
    : request_(std::move(request)), share_(answers) {}

void ExtensionCall::FillBlock() noexcept {
  block_.cbSize = sizeof(block_);
  block_.dwVersion = HSE_VERSION;
  block_.ConnID = this;
  block_.dwHttpStatusCode = 200;
  block_.lpszMethod = request_.method.data();
  block_.lpszQueryString = request_.query.data();
  block_.lpszPathInfo = request_.path_info.data();
  block_.lpszPathTranslated = request_.path_translated.data();
  block_.lpszContentType = request_.content_type.data();
  // The body limit keeps every body far below 4 GiB; the assert guards that.
  static_assert(std::numeric_limits<DWORD>::max() > (1u << 30));
  block_.cbTotalBytes = static_cast<DWORD>(request_.body.size());
  block_.cbAvailable = block_.cbTotalBytes;
  block_.lpbData = reinterpret_cast<unsigned char*>(request_.body.data());
  block_.GetServerVariable = &ExtensionCall::GetServerVariable;
  block_.WriteClient = &ExtensionCall::WriteClient;
  block_.ReadClient = &ExtensionCall::ReadClient;
  block_.ServerSupportFunction = &ExtensionCall::ServerSupportFunction;
}

bool ExtensionCall::MayWait(const LoadedExtension& extension) noexcept {
  FillBlock();
  try {
    return extension.CallMayWait(block_);
  } catch (...) {
    return true;  // in doubt, the worker pool
  }
}

DWORD ExtensionCall::Run(const LoadedExtension& extension) noexcept {
  FillBlock();
  try {
    return extension.Call(block_);
  } catch (...) {
    // An exception must not cross back into the host; the call simply failed.
    return HSE_STATUS_ERROR;
  }
}

std::size_t ExtensionCall::head_bytes() const {
  auto end = answer_.find("\r\n\r\n");
  return end == std::string::npos ? answer_.size() : end + 4;
}

unsigned ExtensionCall::status() const {
  // "HTTP/1.0 200 OK": three digits after the first blank.
  if (answer_.size() >= 12 && answer_.compare(0, 5, "HTTP/") == 0) {
    auto blank = answer_.find(' ');
    if (blank != std::string::npos && blank + 3 < answer_.size()) {
      unsigned value = 0;
      for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        if (answer_[i] < '0' || answer_[i] > '9') return block_.dwHttpStatusCode;
        value = value * 10 + static_cast<unsigned>(answer_[i] - '0');
      }
      return value;
    }
  }
  return block_.dwHttpStatusCode;
}

std::optional<std::string> ExtensionCall::Variable(std::string_view name) const {
  const auto& r = request_;
  if (name == "REQUEST_METHOD") return r.method;
  if (name == "QUERY_STRING") return r.query;
  if (name == "CONTENT_LENGTH") return std::to_string(r.body.size());
  if (name == "CONTENT_TYPE") return r.content_type;
  if (name == "SCRIPT_NAME") return r.script_name;
  if (name == "PATH_INFO") return r.path_info;
  if (name == "PATH_TRANSLATED") return r.path_translated;
  if (name == "SERVER_NAME") return r.server_name;
  if (name == "SERVER_PORT") return r.server_port;
  if (name == "SERVER_PROTOCOL") return r.server_protocol;
  if (name == "REMOTE_ADDR" || name == "REMOTE_HOST") return r.remote_address;
  if (name == "HTTPS") return std::string(r.https ? "on" : "off");
  if (name == "ALL_HTTP") {
    std::string all;
    for (const auto& [header, value] : r.headers)
      all += HeaderVariableName(header) + ":" + value + "\n";
    return all;
  }
  if (name.rfind("HTTP_", 0) == 0) {
    for (const auto& [header, value] : r.headers)
      if (HeaderVariableName(header) == name) return value;
  }
  return std::nullopt;
}

BOOL ExtensionCall::GetServerVariable(HCONN conn, char* name, void* buffer, DWORD* size) {
  if (name == nullptr || size == nullptr) {
    errno = EINVAL;
    return FALSE_VALUE;
  }
  auto value = From(conn).Variable(name);
  if (!value) {
    errno = ENOENT;  // no such variable
    return FALSE_VALUE;
  }
  std::size_t needed = value->size() + 1;  // with the terminating zero byte
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    errno = ENOBUFS;  // too small a buffer: the caller learns the size it needs
    return FALSE_VALUE;
  }
  std::memcpy(buffer, value->c_str(), needed);
  *size = static_cast<DWORD>(needed);
  return TRUE_VALUE;
}

BOOL ExtensionCall::WriteClient(HCONN conn, void* buffer, DWORD* bytes, DWORD /*reserved*/) {
  if (bytes == nullptr || (buffer == nullptr && *bytes != 0)) {
    errno = EINVAL;
    return FALSE_VALUE;
  }
  auto& call = From(conn);
  bool kept = call.Keep(static_cast<const unsigned char*>(buffer), *bytes);
  if (!kept) {
    *bytes = 0;
    errno = ENOBUFS;
    return FALSE_VALUE;
  }
  return TRUE_VALUE;
}

// The whole body has been delivered with the request block already.
BOOL ExtensionCall::ReadClient(HCONN /*conn*/, void* /*buffer*/, DWORD* size) {
  if (size == nullptr) {
    errno = EINVAL;
    return FALSE_VALUE;
  }
  *size = 0;
  return TRUE_VALUE;
}

// The host offers no support functions; the extension must do without.
BOOL ExtensionCall::ServerSupportFunction(HCONN /*conn*/, DWORD /*request*/, void* /*buffer*/,
                                          DWORD* /*size*/, DWORD* /*type*/) {
  errno = EINVAL;
  return FALSE_VALUE;
}

// Keeps the bytes for the connection, within the budget for answers in
// flight; past it the whole answer is dropped (the client gets 503).
bool ExtensionCall::Keep(const unsigned char* data, std::size_t size) {
  if (over_budget_) return false;
  std::size_t needed = answer_.size() + size;
  if (needed > share_.bytes() &&
      !share_.Grow(std::max(needed - share_.bytes(), answer_budget_step))) {
    over_budget_ = true;
    answer_.clear();
    answer_.shrink_to_fit();
    share_.Reset();
    return false;
  }
  answer_.append(reinterpret_cast<const char*>(data), size);
  return true;
}

}  // namespace isapihost
