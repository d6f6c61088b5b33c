// The test server double: dlopen, GetExtensionVersion once, request blocks
// built per call, every WriteClient captured.
#include "extension_double.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#ifndef QORNISAPI_PATH
#error "QORNISAPI_PATH names the built extension"
#endif

namespace qorn_test {
namespace {

// The per-request state the callbacks reach through ConnID.
struct Connection {
  // Both are borrowed from the running Send, so a ConnID is good only until proc_ returns.
  Exchange* exchange;
  const Client* client;
};

// Each call becomes its own entry in `writes`, so a test can see how an answer was split as well
// as its bytes. The length comes from *bytes, so zero bytes inside the data are kept.
BOOL WriteClient(HCONN conn, void* buffer, DWORD* bytes, DWORD) {
  auto* c = static_cast<Connection*>(conn);
  c->exchange->writes.emplace_back(static_cast<const char*>(buffer), *bytes);
  return TRUE_VALUE;
}

// As a server answers: the value with its zero byte when the buffer holds
// it, otherwise the size it needs; FALSE for a variable it does not have.
BOOL GetServerVariable(HCONN conn, char* name, void* buffer, DWORD* size) {
  if (size == nullptr || name == nullptr) return FALSE_VALUE;
  const Client& client = *static_cast<Connection*>(conn)->client;
  const std::string_view asked(name);
  std::string value;
  if (asked == "HTTP_COOKIE") value = client.cookie;
  else if (asked == "REMOTE_ADDR") value = client.remote_address;
  else if (asked == "HTTPS") value = client.https ? "on" : "off";
  // An unknown name and a variable the client left empty end alike: size 0 and FALSE.
  if (value.empty()) {
    *size = 0;
    return FALSE_VALUE;
  }
  // The size counts the zero byte: "off" needs 4, so a buffer of 3 gets FALSE and 4 back in *size.
  const auto needed = static_cast<DWORD>(value.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return FALSE_VALUE;
  }
  std::memcpy(buffer, value.c_str(), needed);
  *size = needed;
  return TRUE_VALUE;
}

// Success with zero bytes means the body has ended. Nothing beyond lpbData is delivered, even when
// cbAvailable was set below cbTotalBytes.
BOOL ReadClient(HCONN, void*, DWORD* size) {
  if (size != nullptr) *size = 0;
  return TRUE_VALUE;
}

BOOL ServerSupportFunction(HCONN, DWORD, void*, DWORD*, DWORD*) { return FALSE_VALUE; }

}  // namespace

std::string Exchange::Bytes() const {
  std::string all;
  for (const auto& w : writes) all += w;
  return all;
}

std::string Exchange::Page() const {
  const std::string all = Bytes();
  const auto end = all.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : all.substr(end + 4);
}

// The search stops at the empty line, so page text cannot pass for a header, and the leading line
// break in `line` makes the name match only at the start of a line. The first such header wins. If
// it is the last one, no line break follows within `head`, and substr simply runs to its end.
std::string Exchange::SetCookie() const {
  const std::string all = Bytes();
  const std::string head = all.substr(0, all.find("\r\n\r\n"));
  const std::string line = "\r\nSet-Cookie: ";
  const auto at = head.find(line);
  if (at == std::string::npos) return {};
  const auto start = at + line.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

// Only the pair before the first ';' is kept: "a=1; Path=/" is stored as "a=1". An answer without
// a cookie leaves the old one in place.
void Client::Remember(const Exchange& exchange) {
  const std::string set = exchange.SetCookie();
  if (set.empty()) return;
  const std::string pair = set.substr(0, set.find(';'));
  cookie = set.find("; Max-Age=0") != std::string::npos ? std::string() : pair;
}

ExtensionDouble& ExtensionDouble::Instance() {
  static ExtensionDouble instance(QORNISAPI_PATH);
  return instance;
}

ExtensionDouble::ExtensionDouble(const std::string& library_path)
    : ExtensionDouble(library_path, nullptr) {}

ExtensionDouble::ExtensionDouble(const std::string& library_path,
                                 const std::vector<std::string>& settings)
    : ExtensionDouble(library_path, &settings) {}

ExtensionDouble::ExtensionDouble(const std::string& library_path,
                                 const std::vector<std::string>* settings) {
  library_ = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  auto version = reinterpret_cast<GetExtensionVersionFn>(dlsym(library_, "GetExtensionVersion"));
  auto proc = reinterpret_cast<HttpExtensionProcFn>(dlsym(library_, "HttpExtensionProc"));
  // A constructor that throws never reaches the destructor, so each failure from here on closes
  // the library itself.
  if (version == nullptr || proc == nullptr) {
    dlclose(library_);
    throw std::runtime_error("missing entry point in " + library_path);
  }
  proc_ = proc;
  // The settings must arrive before GetExtensionVersion is called below. A null pointer skips this
  // step, while an empty list still requires the entry point.
  if (settings != nullptr) {
    auto take = reinterpret_cast<TakeExtensionSettingsFn>(dlsym(library_, kTakeExtensionSettings));
    if (take == nullptr) {
      dlclose(library_);
      throw std::runtime_error("no entry point TakeExtensionSettings in " + library_path);
    }
    // These pointers borrow the strings in `settings` and stay valid for the length of the call.
    std::vector<const char*> texts;
    for (const std::string& setting : *settings) texts.push_back(setting.c_str());
    take(texts.data(), static_cast<DWORD>(texts.size()));
  }
  std::memset(&version_, 0x5A, sizeof version_);  // so a byte left unwritten shows
  if (version(&version_) == FALSE_VALUE) {
    dlclose(library_);
    throw std::runtime_error("GetExtensionVersion failed");
  }
}

ExtensionDouble::~ExtensionDouble() {
  if (library_ != nullptr) dlclose(library_);
}

Client ExtensionDouble::DefaultClient() const {
  std::lock_guard lock(default_client_lock_);
  return default_client_;
}

void ExtensionDouble::SetDefaultClient(Client client) const {
  std::lock_guard lock(default_client_lock_);
  default_client_ = std::move(client);
}

// The request runs on a copy of the default client, so the lock is not held while the extension
// works and calls may overlap. Remember then touches only the cookie, which leaves an address or
// TLS flag set in the meantime as it is. Of overlapping answers with a cookie, the last one stored
// stays.
Exchange ExtensionDouble::Call(std::string_view method, std::string_view query,
                               std::string_view body, std::optional<DWORD> available) const {
  Exchange exchange = Send(DefaultClient(), method, query, body, available);
  if (!exchange.SetCookie().empty()) {
    std::lock_guard lock(default_client_lock_);
    default_client_.Remember(exchange);
  }
  return exchange;
}

// No lock is taken here: the client belongs to the caller, who must not share it between
// simultaneous calls.
Exchange ExtensionDouble::CallAs(Client& client, std::string_view method, std::string_view query,
                                 std::string_view body) const {
  Exchange exchange = Send(client, method, query, body, std::nullopt);
  client.Remember(exchange);
  return exchange;
}

Exchange ExtensionDouble::Send(const Client& client, std::string_view method,
                               std::string_view query, std::string_view body,
                               std::optional<DWORD> available) const {
  Exchange exchange;
  Connection connection{&exchange, &client};
  // The block wants writable, zero-terminated text, which a string_view does not promise. These
  // copies must live until proc_ returns.
  std::string method_text(method), query_text(query), body_bytes(body), empty;
  std::string content_type = "application/x-www-form-urlencoded";

  EXTENSION_CONTROL_BLOCK ecb;
  std::memset(&ecb, 0x5A, sizeof ecb);  // a field the extension must fill shows when it does not
  ecb.cbSize = sizeof ecb;
  ecb.dwVersion = HSE_VERSION;
  ecb.ConnID = &connection;
  ecb.dwHttpStatusCode = 0;
  ecb.lpszMethod = method_text.data();
  ecb.lpszQueryString = query_text.data();
  ecb.lpszPathInfo = empty.data();
  ecb.lpszPathTranslated = empty.data();
  ecb.cbTotalBytes = static_cast<DWORD>(body_bytes.size());
  // A smaller `available` announces a body only partly delivered: 10 bytes with 4 available gives
  // cbTotalBytes 10 and cbAvailable 4, though lpbData still points at all 10.
  ecb.cbAvailable = available.value_or(static_cast<DWORD>(body_bytes.size()));
  ecb.lpbData = reinterpret_cast<unsigned char*>(body_bytes.data());
  ecb.lpszContentType = content_type.data();
  ecb.GetServerVariable = GetServerVariable;
  ecb.WriteClient = WriteClient;
  ecb.ReadClient = ReadClient;
  ecb.ServerSupportFunction = ServerSupportFunction;

  exchange.result = proc_(&ecb);
  exchange.status = ecb.dwHttpStatusCode;
  // Taken by size and not up to a zero byte, so bytes the extension left alone still show the 0x5A
  // fill.
  exchange.log_data.assign(ecb.lpszLogData, sizeof ecb.lpszLogData);
  return exchange;
}

std::string UrlEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : value) {
    // As a signed char, a byte above 127 would give a negative index into kHex. Unsigned, 0xFC
    // splits into 15 and 12 and becomes %FC. A space becomes %20, not '+'.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace qorn_test
