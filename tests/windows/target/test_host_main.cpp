// The Windows test host: serves one extension DLL on 127.0.0.1 as the
// platform's web server would call it, for the windows test level under Wine.
//
//   qorn_test_host.exe --extension /URL=DLL [--site FOLDER] [--call-times FILE]
//
// Loads DLL with LoadLibrary, calls GetExtensionVersion, listens on a free
// loopback port and says "listening on 127.0.0.1:PORT" on its standard error,
// then serves one connection at a time until it is stopped: a request under
// URL goes to HttpExtensionProc, whose bytes (written with WriteClient) are
// the whole answer; the connection ends after it. Anything else gets 404.
// With --call-times, the microseconds each HttpExtensionProc call took are
// appended to FILE, one line each (for the benchmark beside the Linux library).
//
// winsock2.h before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "extension_call.h"
#include "http_request.h"
#include "isapi/isapi.h"

namespace {

// How long a closing connection waits for the client to close its side.
constexpr DWORD kLingerMilliseconds = 2000;
// Connections waiting to be accepted while one is served.
constexpr int kBacklog = 64;

struct Settings {
  std::string url;
  std::string dll;
  std::string site;
  std::string call_times;
};

// Appends the time of each extension call to a file, flushed at once (the
// host is stopped by a signal).
class CallTimes {
 public:
  explicit CallTimes(const std::string& path)
      : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "a")) {
    QueryPerformanceFrequency(&frequency_);
  }
  ~CallTimes() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CallTimes(const CallTimes&) = delete;
  CallTimes& operator=(const CallTimes&) = delete;

  static LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
  }
  void Add(LONGLONG start, LONGLONG end) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%lld\n", (end - start) * 1000000 / frequency_.QuadPart);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
  LARGE_INTEGER frequency_{};
};

bool ParseArguments(int argc, char** argv, Settings& settings) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    std::string value = argv[i + 1];
    if (name == "--extension") {
      auto equals = value.find('=');
      if (equals == std::string::npos || value[0] != '/') return false;
      settings.url = value.substr(0, equals);
      settings.dll = value.substr(equals + 1);
    } else if (name == "--site") {
      settings.site = value;
    } else if (name == "--call-times") {
      settings.call_times = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !settings.dll.empty();
}

void Answer404(SOCKET socket) {
  const char answer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  test_host::SendAll(socket, answer, sizeof answer - 1);
}

void Answer500(SOCKET socket) {
  const char answer[] =
      "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  test_host::SendAll(socket, answer, sizeof answer - 1);
}

// Ends the connection after its answer: our side first, then the client's.
void Close(SOCKET socket) {
  shutdown(socket, SD_SEND);
  DWORD patience = kLingerMilliseconds;
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience),
             sizeof patience);
  char rest[4096];
  while (recv(socket, rest, sizeof rest, 0) > 0) {
  }
  closesocket(socket);
}

bool UnderUrl(const std::string& path, const std::string& url) {
  return path.compare(0, url.size(), url) == 0 &&
         (path.size() == url.size() || path[url.size()] == '/');
}

void Serve(SOCKET socket, const Settings& settings, HttpExtensionProcFn proc, unsigned short port,
           CallTimes& times) {
  auto request = test_host::ReadRequest(socket);
  if (!request) return Close(socket);
  if (!UnderUrl(request->path, settings.url)) {
    Answer404(socket);
    return Close(socket);
  }
  test_host::ExtensionCall call(socket, std::move(*request),
                                {settings.url, settings.site, std::to_string(port), "127.0.0.1"});
  const LONGLONG start = CallTimes::Now();
  call.Run(proc);
  times.Add(start, CallTimes::Now());
  if (call.written() == 0) Answer500(socket);
  call.DrainBody();
  Close(socket);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, settings)) {
    std::fprintf(
        stderr,
        "usage: qorn_test_host.exe --extension /URL=DLL [--site FOLDER] [--call-times FILE]\n");
    return 2;
  }
  HMODULE library = LoadLibraryA(settings.dll.c_str());
  if (library == nullptr) {
    std::fprintf(stderr, "qorn_test_host: cannot load %s (error %lu)\n", settings.dll.c_str(),
                 GetLastError());
    return 1;
  }
  // The platform looks the entry points up by their plain names.
  auto version_entry = reinterpret_cast<GetExtensionVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "GetExtensionVersion")));
  auto proc = reinterpret_cast<HttpExtensionProcFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "HttpExtensionProc")));
  if (version_entry == nullptr || proc == nullptr) {
    std::fprintf(stderr, "qorn_test_host: %s lacks GetExtensionVersion or HttpExtensionProc\n",
                 settings.dll.c_str());
    return 1;
  }
  HSE_VERSION_INFO version{};
  if (version_entry(&version) == FALSE_VALUE) {
    std::fprintf(stderr, "qorn_test_host: GetExtensionVersion refused to start\n");
    return 1;
  }

  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return 1;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int address_size = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, kBacklog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &address_size) != 0) {
    std::fprintf(stderr, "qorn_test_host: cannot listen on 127.0.0.1 (error %d)\n",
                 WSAGetLastError());
    return 1;
  }
  unsigned short port = ntohs(address.sin_port);
  std::fprintf(stderr, "qorn_test_host: %s (%s) listening on 127.0.0.1:%u\n", settings.dll.c_str(),
               version.lpszExtensionDesc, static_cast<unsigned>(port));
  std::fflush(stderr);
  CallTimes times(settings.call_times);
  for (;;) {
    SOCKET connection = accept(listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    Serve(connection, settings, proc, port, times);
  }
}
