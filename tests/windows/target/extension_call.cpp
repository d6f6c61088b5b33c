// One extension call in the Windows test host: the request block and the
// callbacks, with the platform's error codes in GetLastError.
#include "extension_call.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace test_host {
namespace {

// WriteClient's flag for a write that completes later; this host has none.
constexpr DWORD kIoAsync = 2;

// "Content-Type" becomes HTTP_CONTENT_TYPE. Only ASCII letters are raised, whatever the locale. A
// dash and an underscore give the same result, so X-A and X_A share one variable name.
std::string HeaderVariableName(const std::string& header) {
  std::string name = "HTTP_";
  for (char c : header) {
    if (c == '-') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  return name;
}

}  // namespace

ExtensionCall::ExtensionCall(SOCKET socket, HttpRequest request, CallContext context)
    : socket_(socket), request_(std::move(request)), context_(std::move(context)) {
  // The path must be at least as long as script_name, or substr throws. Serve in
  // test_host_main.cpp checks with UnderUrl that the path begins with it before making this
  // object.
  path_info_ = request_.path.substr(context_.script_name.size());
  path_translated_ = context_.site + path_info_;
  content_type_ = request_.Header("Content-Type").value_or("");
  // The body is split three ways: the read-ahead for the request block, bytes already received
  // beyond it, and bytes still in the socket. With a length of 100000 and 60000 received, that is
  // 49152, 10848 and 40000. The tail must be copied before the resize cuts it off, and the last
  // subtraction cannot go below zero because ReadRequest trims body_start to the content length.
  std::size_t available = std::min(request_.body_start.size(), kReadAheadBytes);
  body_left_ = request_.body_start.substr(available);
  request_.body_start.resize(available);
  unreceived_ = request_.content_length - available - body_left_.size();
}

DWORD ExtensionCall::Run(HttpExtensionProcFn proc) {
  // The block holds bare pointers into this object's strings, so those must stay unchanged while
  // the extension runs.
  block_.cbSize = sizeof block_;
  block_.dwVersion = HSE_VERSION;
  // The callbacks get this pointer back as conn, and From turns it into the object again.
  block_.ConnID = this;
  block_.dwHttpStatusCode = 200;
  block_.lpszMethod = request_.method.data();
  block_.lpszQueryString = request_.query.data();
  block_.lpszPathInfo = path_info_.data();
  block_.lpszPathTranslated = path_translated_.data();
  block_.cbTotalBytes = static_cast<DWORD>(request_.content_length);
  block_.cbAvailable = static_cast<DWORD>(request_.body_start.size());
  block_.lpbData = reinterpret_cast<unsigned char*>(request_.body_start.data());
  block_.lpszContentType = content_type_.data();
  block_.GetServerVariable = &ExtensionCall::GetServerVariable;
  block_.WriteClient = &ExtensionCall::WriteClient;
  block_.ReadClient = &ExtensionCall::ReadClient;
  block_.ServerSupportFunction = &ExtensionCall::ServerSupportFunction;
  return proc(&block_);
}

void ExtensionCall::DrainBody() {
  body_left_.clear();
  char chunk[16 * 1024];
  while (unreceived_ > 0) {
    // Asks for no more than the body still owes, so the loop does not wait for bytes beyond the
    // declared length.
    int got = recv(socket_, chunk, static_cast<int>(std::min(sizeof chunk, unreceived_)), 0);
    if (got <= 0) return;
    unreceived_ -= static_cast<std::size_t>(got);
  }
}

std::optional<std::string> ExtensionCall::Variable(const std::string& name) const {
  const auto& r = request_;
  if (name == "REQUEST_METHOD") return r.method;
  if (name == "QUERY_STRING") return r.query;
  if (name == "CONTENT_LENGTH") return std::to_string(r.content_length);
  if (name == "CONTENT_TYPE") return content_type_;
  if (name == "SCRIPT_NAME") return context_.script_name;
  if (name == "PATH_INFO") return path_info_;
  if (name == "PATH_TRANSLATED") return path_translated_;
  if (name == "SERVER_NAME") {
    std::string host = r.Header("Host").value_or("");
    // Cuts off the port: localhost:8080 gives localhost, and [::1]:8080 gives [::1]. In a bare
    // [::1] the last colon has a bracket after it, so it belongs to the address and stays.
    auto colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos)
      host.resize(colon);
    return host;
  }
  if (name == "SERVER_PORT") return context_.server_port;
  if (name == "SERVER_PROTOCOL") return r.version;
  if (name == "REMOTE_ADDR" || name == "REMOTE_HOST") return context_.remote_address;
  if (name == "HTTPS") return std::string("off");
  if (name == "ALL_HTTP") {
    std::string all;
    for (const auto& [header, value] : r.headers)
      all += HeaderVariableName(header) + ":" + value + "\n";
    return all;
  }
  if (name.rfind("HTTP_", 0) == 0) {
    // With a repeated header the first one wins; ALL_HTTP lists them all.
    for (const auto& [header, value] : r.headers)
      if (HeaderVariableName(header) == name) return value;
  }
  return std::nullopt;
}

BOOL ISAPI_CALL ExtensionCall::GetServerVariable(HCONN conn, char* name, void* buffer,
                                                 DWORD* size) {
  if (name == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE_VALUE;
  }
  auto value = From(conn).Variable(name);
  if (!value) {
    SetLastError(ERROR_INVALID_INDEX);
    return FALSE_VALUE;
  }
  std::size_t needed = value->size() + 1;  // with the terminating zero byte
  // A null or short buffer is how a caller asks for the length: the value GET reports 4, counting
  // the zero byte, and the caller can retry with that size.
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE_VALUE;
  }
  std::memcpy(buffer, value->c_str(), needed);
  *size = static_cast<DWORD>(needed);
  return TRUE_VALUE;
}

BOOL ISAPI_CALL ExtensionCall::WriteClient(HCONN conn, void* buffer, DWORD* bytes, DWORD flags) {
  if (bytes == nullptr || (buffer == nullptr && *bytes != 0) || (flags & kIoAsync) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE_VALUE;
  }
  auto& call = From(conn);
  if (!SendAll(call.socket_, static_cast<const char*>(buffer), *bytes)) {
    *bytes = 0;
    SetLastError(ERROR_NETNAME_DELETED);
    return FALSE_VALUE;
  }
  call.written_ += *bytes;
  return TRUE_VALUE;
}

BOOL ISAPI_CALL ExtensionCall::ReadClient(HCONN conn, void* buffer, DWORD* size) {
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE_VALUE;
  }
  auto& call = From(conn);
  // Bytes already received come before those in the socket, so they are handed out first. A call
  // that empties them returns short instead of waiting on the socket; the extension gets the rest
  // by calling again.
  if (!call.body_left_.empty()) {
    std::size_t piece = std::min<std::size_t>(*size, call.body_left_.size());
    std::memcpy(buffer, call.body_left_.data(), piece);
    call.body_left_.erase(0, piece);
    *size = static_cast<DWORD>(piece);
    return TRUE_VALUE;
  }
  if (call.unreceived_ == 0 || *size == 0) {
    *size = 0;  // the whole body has been read
    return TRUE_VALUE;
  }
  int wanted = static_cast<int>(std::min<std::size_t>({*size, call.unreceived_, 1u << 30}));
  int got = recv(call.socket_, static_cast<char*>(buffer), wanted, 0);
  if (got < 0) {
    *size = 0;
    SetLastError(ERROR_NETNAME_DELETED);
    return FALSE_VALUE;
  }
  // A client that closes early gives zero bytes. Clearing unreceived_ makes later calls report the
  // end and leaves DrainBody nothing to wait for.
  call.unreceived_ = got == 0 ? 0 : call.unreceived_ - static_cast<std::size_t>(got);
  *size = static_cast<DWORD>(got);
  return TRUE_VALUE;
}

// This host offers no support functions, as the Linux host offers none.
BOOL ISAPI_CALL ExtensionCall::ServerSupportFunction(HCONN /*conn*/, DWORD /*request*/,
                                                     void* /*buffer*/, DWORD* /*size*/,
                                                     DWORD* /*type*/) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE_VALUE;
}

}  // namespace test_host
