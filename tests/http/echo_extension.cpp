// A test extension for the HTTP tests. What it does is chosen by the first
// word of the query string:
//   echo            answers the request block fields, the body and what ReadClient gives
//   body            reads the whole body (what came with the request block, the
//                   rest through ReadClient) and answers its length and bytes
//   var=NAME        answers the server variable NAME, learning its size first
//   env=NAME        answers the environment variable NAME as the extension sees it
//   settings        answers the settings the host handed over (TakeExtensionSettings),
//                   one "NAME=VALUE" a line in the order handed, or "none handed"
//   chunks          writes a header and then 256 + 2 MiB bytes in three WriteClient calls
//   sleep=MS        waits MS milliseconds, then answers "slept"
//   slowpage=MS     waits MS milliseconds, then answers as page=5 does
//   page=N          answers N bytes of 'p' with a Content-Length of N, in one write
//   cut=N           announces N + 10 bytes in its Content-Length but writes N
//   raw=TEXT        writes TEXT, %XX-decoded, as the whole answer
//   nothing         writes nothing and reports an error
//   support         answers what ServerSupportFunction returned
//   thread[&wait]   answers "network" when it runs on the thread that loaded
//                   it (the host's one network thread with --io-threads 1),
//                   else "worker";
//                   ExtensionCallMayWait says such a call waits on nothing
//                   unless the query holds "wait", and every other call may wait
// TerminateExtension writes "terminated" to the file named by
// ECHO_EXTENSION_TERMINATED_FILE, so a test can see it was called.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "isapi/isapi.h"

namespace {

// The thread GetExtensionVersion ran on: the host's main thread, which runs
// its first network thread's loop.
std::thread::id loading_thread;

// What TakeExtensionSettings was handed; not called: none.
bool settings_handed = false;
std::vector<std::string> handed_settings;

void Write(EXTENSION_CONTROL_BLOCK* block, const std::string& bytes) {
  DWORD size = static_cast<DWORD>(bytes.size());
  block->WriteClient(block->ConnID, const_cast<char*>(bytes.data()), &size, HSE_IO_SYNC);
}

void Answer(EXTENSION_CONTROL_BLOCK* block, const std::string& body) {
  Write(block, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
}

std::string Variable(EXTENSION_CONTROL_BLOCK* block, const std::string& name) {
  std::string text = name;
  DWORD size = 0;
  BOOL first = block->GetServerVariable(block->ConnID, text.data(), nullptr, &size);
  std::string value(size, '\0');
  DWORD short_size = size > 0 ? size - 1 : 0;
  BOOL too_small = block->GetServerVariable(block->ConnID, text.data(), value.data(), &short_size);
  BOOL found = block->GetServerVariable(block->ConnID, text.data(), value.data(), &size);
  value.resize(found && size > 0 ? size - 1 : 0);
  return "first=" + std::to_string(first) + " needed=" + std::to_string(size) +
         " short=" + std::to_string(too_small) + " found=" + std::to_string(found) +
         " value=" + value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "%0D%0A" gives CR LF; every other byte stands for itself.
std::string PercentDecoded(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace

extern "C" {

BOOL ISAPI_CALL GetExtensionVersion(HSE_VERSION_INFO* info) {
  info->dwExtensionVersion = HSE_VERSION;
  loading_thread = std::this_thread::get_id();
  std::snprintf(info->lpszExtensionDesc, sizeof info->lpszExtensionDesc, "%s",
                "Echo-Testerweiterung");
  return TRUE_VALUE;
}

DWORD ISAPI_CALL HttpExtensionProc(EXTENSION_CONTROL_BLOCK* block) {
  std::string query = block->lpszQueryString;
  if (query == "echo") {
    char rest[16];
    DWORD rest_size = sizeof rest;
    BOOL read = block->ReadClient(block->ConnID, rest, &rest_size);
    std::string body(reinterpret_cast<char*>(block->lpbData), block->cbAvailable);
    Answer(block, "cbSize=" + std::to_string(block->cbSize) + "\nversion=" +
                      std::to_string(block->dwVersion) + "\nmethod=" + block->lpszMethod +
                      "\nquery=" + block->lpszQueryString + "\npath_info=" + block->lpszPathInfo +
                      "\npath_translated=" + block->lpszPathTranslated + "\ncontent_type=" +
                      block->lpszContentType + "\ntotal=" + std::to_string(block->cbTotalBytes) +
                      "\navailable=" + std::to_string(block->cbAvailable) + "\nreadclient=" +
                      std::to_string(read) + "/" + std::to_string(rest_size) + "\nbody=" + body);
  } else if (query == "body") {
    std::string body(reinterpret_cast<char*>(block->lpbData), block->cbAvailable);
    char piece[4096];
    while (body.size() < block->cbTotalBytes) {
      DWORD size = sizeof piece;
      if (block->ReadClient(block->ConnID, piece, &size) == FALSE_VALUE || size == 0) break;
      body.append(piece, size);
    }
    Answer(block, "total=" + std::to_string(block->cbTotalBytes) +
                      "\nread=" + std::to_string(body.size()) + "\nbody=" + body);
  } else if (query.rfind("var=", 0) == 0) {
    Answer(block, Variable(block, query.substr(4)));
  } else if (query.rfind("env=", 0) == 0) {
    const char* value = std::getenv(query.c_str() + 4);
    Answer(block, value == nullptr ? "unset" : value);
  } else if (query == "chunks") {
    Write(block, "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
    Write(block, all_bytes);
    std::string large(2 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
    Write(block, large);
  } else if (query.rfind("sleep=", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(query.c_str() + 6)));
    Answer(block, "slept");
  } else if (query.rfind("slowpage=", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(query.c_str() + 9)));
    Write(block, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nppppp");
  } else if (query.rfind("page=", 0) == 0 || query.rfind("cut=", 0) == 0) {
    bool cut = query[0] == 'c';
    // At most 64 MiB, so that a mangled number cannot exhaust the test machine.
    std::size_t size = std::min<std::size_t>(
        std::strtoul(query.c_str() + query.find('=') + 1, nullptr, 10), 64 << 20);
    Write(block, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                     std::to_string(cut ? size + 10 : size) + "\r\n\r\n" + std::string(size, 'p'));
  } else if (query.rfind("raw=", 0) == 0) {
    Write(block, PercentDecoded(query.substr(4)));
  } else if (query == "nothing") {
    return HSE_STATUS_ERROR;
  } else if (query.rfind("thread", 0) == 0) {
    Answer(block, std::this_thread::get_id() == loading_thread ? "network" : "worker");
  } else if (query == "settings") {
    std::string all;
    for (const std::string& setting : handed_settings) all += setting + "\n";
    Answer(block, settings_handed ? all : "none handed");
  } else if (query == "support") {
    DWORD size = 0;
    BOOL result = block->ServerSupportFunction(block->ConnID, 1, nullptr, &size, nullptr);
    Answer(block, "support=" + std::to_string(result));
  } else {
    Answer(block, "unknown");
  }
  return HSE_STATUS_SUCCESS;
}

void TakeExtensionSettings(const char* const* settings, DWORD count) {
  settings_handed = true;
  handed_settings.assign(settings, settings + count);
}

BOOL ExtensionCallMayWait(EXTENSION_CONTROL_BLOCK* block) {
  std::string_view query = block->lpszQueryString;
  return query.starts_with("thread") && query.find("wait") == std::string_view::npos ? FALSE_VALUE
                                                                                     : TRUE_VALUE;
}

BOOL ISAPI_CALL TerminateExtension(DWORD /*flags*/) {
  if (const char* file = std::getenv("ECHO_EXTENSION_TERMINATED_FILE")) {
    if (std::FILE* out = std::fopen(file, "w")) {
      std::fputs("terminated", out);
      std::fclose(out);
    }
  }
  return TRUE_VALUE;
}

}  // extern "C"
