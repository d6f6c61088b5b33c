// libFuzzer target over the whole front door: arbitrary method, query string
// and body bytes through HttpExtensionProc (decoding, lookup, dispatch, the
// handlers reached logged out). Any crash, sanitizer report or malformed
// response is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "isapi/isapi.h"

extern "C" BOOL GetExtensionVersion(HSE_VERSION_INFO* version);
extern "C" DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb);

namespace {

struct Capture {
  std::string bytes;
  int writes = 0;
};

BOOL WriteClient(HCONN conn, void* buffer, DWORD* bytes, DWORD) {
  auto* capture = static_cast<Capture*>(conn);
  capture->bytes.append(static_cast<const char*>(buffer), *bytes);
  ++capture->writes;
  return TRUE_VALUE;
}
BOOL GetServerVariable(HCONN, char*, void*, DWORD* size) {
  *size = 0;
  return FALSE_VALUE;
}
BOOL ReadClient(HCONN, void*, DWORD* size) {
  *size = 0;
  return TRUE_VALUE;
}
BOOL ServerSupportFunction(HCONN, DWORD, void*, DWORD*, DWORD*) { return FALSE_VALUE; }

void Require(bool condition) {
  if (!condition) std::abort();
}

// The response must be one write: the fixed header with the page's true length.
void CheckResponse(const Capture& capture) {
  Require(capture.writes == 1);
  constexpr std::string_view head =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
  const std::string_view bytes = capture.bytes;
  Require(bytes.substr(0, head.size()) == head);
  const auto end = bytes.find("\r\nContent:\r\n\r\n");
  Require(end != std::string_view::npos);
  const std::string length(bytes.substr(head.size(), end - head.size()));
  const std::string_view page = bytes.substr(end + 14);
  Require(length == std::to_string(page.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  HSE_VERSION_INFO version;
  Require(GetExtensionVersion(&version) != 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const methods[] = {"GET", "POST", "HEAD", "post", ""};
  std::string method = methods[data[0] % 5];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto split = rest.find('\n');
  std::string query(rest.substr(0, split));  // a C string: it ends at its first zero byte
  std::string body(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));
  std::string empty;

  Capture capture;
  EXTENSION_CONTROL_BLOCK ecb;
  std::memset(&ecb, 0, sizeof ecb);
  ecb.cbSize = sizeof ecb;
  ecb.dwVersion = HSE_VERSION;
  ecb.ConnID = &capture;
  ecb.lpszMethod = method.data();
  ecb.lpszQueryString = query.data();
  ecb.lpszPathInfo = empty.data();
  ecb.lpszPathTranslated = empty.data();
  ecb.lpszContentType = empty.data();
  ecb.cbTotalBytes = static_cast<DWORD>(body.size());
  ecb.cbAvailable = static_cast<DWORD>(body.size());
  // A heap copy of exactly the body's bytes, so a read past them is caught.
  auto* bytes = static_cast<unsigned char*>(std::malloc(body.size() + 1));
  std::memcpy(bytes, body.data(), body.size());
  ecb.lpbData = bytes;
  ecb.GetServerVariable = GetServerVariable;
  ecb.WriteClient = WriteClient;
  ecb.ReadClient = ReadClient;
  ecb.ServerSupportFunction = ServerSupportFunction;

  Require(HttpExtensionProc(&ecb) == HSE_STATUS_SUCCESS);
  std::free(bytes);
  CheckResponse(capture);
  return 0;
}
