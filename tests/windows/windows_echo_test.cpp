// The windows level: the echo test extension built as a Windows DLL (64-bit
// and 32-bit), its exports read from the files, and its answers under Wine,
// through the Windows test host, compared byte for byte with isapihost's
// answers from the Linux echo extension for the same requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"
#include "raw_client.h"
#include "wine_host.h"

namespace {

using http_test::Exchange;
using http_test::HostProcess;
using http_test::ScratchFolder;
using http_test::StatusOf;
using testing::HasSubstr;

struct Target {
  const char* name;
  const char* host_exe;
  const char* echo_dll;
  const char* qornisapi_dll;
  const char* wine;        // empty: this Wine cannot run the target's programs
  const char* block_size;  // "cbSize=..." the echo extension answers there
};

// Names the target in test names and messages, not its bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const Target kTargets[] = {
    {"x86_64", WINDOWS_HOST_X86_64, WINDOWS_ECHO_X86_64, WINDOWS_QORNISAPI_X86_64, WINE64_PATH,
     "cbSize=192"},
    {"i686", WINDOWS_HOST_I686, WINDOWS_ECHO_I686, WINDOWS_QORNISAPI_I686, WINE32_PATH,
     "cbSize=144"},
};

// What objdump -p says of a PE file: the names in its export table and the
// DLLs it imports from.
struct PeFile {
  std::vector<std::string> exports;
  std::set<std::string> imports;
};

PeFile ReadPeFile(const std::string& path) {
  std::string command = std::string(PE_OBJDUMP_PATH) + " -p '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  EXPECT_NE(pipe, nullptr);
  PeFile file;
  if (pipe == nullptr) return file;
  char line[4096];
  bool in_exports = false;
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
      in_exports = true;
      continue;
    }
    if (in_exports) {
      auto bracket = text.find(']');
      if (text.empty() || bracket == std::string::npos) {
        in_exports = false;
      } else {
        file.exports.push_back(text.substr(bracket + 2));
      }
    }
    auto dll = text.find("DLL Name: ");
    if (dll != std::string::npos) file.imports.insert(text.substr(dll + 10));
  }
  return file;
}

TEST(WindowsDll, ExportsTheEntryPointsUnderTheirPlainNamesOnlyAndImportsOnlySystemDlls) {
  for (const auto& target : kTargets) {
    PeFile file = ReadPeFile(target.echo_dll);
    // No decoration (no "@4", no leading "_"), nothing of the runtime.
    EXPECT_EQ(file.exports, (std::vector<std::string>{"GetExtensionVersion", "HttpExtensionProc",
                                                      "TerminateExtension"}))
        << target.name;
    // The C++ runtime is linked in: only what every Windows system has.
    EXPECT_EQ(file.imports, (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll"})) << target.name;
  }
}

// qornisapi.dll: the platform's two entry points and nothing else (the
// settings check and the health probe are the Linux host's, not exported
// here); besides the runtime only the system's ODBC and cryptography DLLs.
TEST(WindowsDll, QornisapiExportsExactlyTheTwoEntryPointsAndImportsOnlySystemDlls) {
  for (const auto& target : kTargets) {
    PeFile file = ReadPeFile(target.qornisapi_dll);
    EXPECT_EQ(file.exports, (std::vector<std::string>{"GetExtensionVersion", "HttpExtensionProc"}))
        << target.name;
    EXPECT_EQ(file.imports,
              (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll", "ODBC32.dll", "bcrypt.dll"}))
        << target.name;
  }
}

std::string Get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string Post(const std::string& target, const std::string& body) {
  return "POST " + target +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A body of every byte value, longer than the Windows server hands over
// with the request block, so that the rest comes through ReadClient.
std::string LargeBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 % 256);
  return body;
}

struct Case {
  const char* name;
  std::string request;
};

std::vector<Case> Cases() {
  const std::string browser =
      "User-Agent: Testbrowser/1.0\r\nCookie: sitzung=abc\r\nAccept-Language: de\r\n";
  std::vector<Case> cases = {
      {"request block of a GET", Get("/echo?echo")},
      {"request block of a POST with path info, Windows-1252 form text",
       Post("/echo/mehr/pfad?echo", "NameFeld=M%FCller&Vorname=J%F6rg")},
      {"request over HTTP/1.0",
       "GET /echo?var=SERVER_PROTOCOL HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"},
      {"a page in one write", Get("/echo?page=70000")},
      {"a header and 2 MiB in three writes", Get("/echo?chunks")},
      {"Windows-1252 text in an answer",
       Get("/echo?raw=HTTP/1.0%20200%20OK%0D%0AContent-Type:%20text/html;%20charset=windows-1252%0D%0A%0D%0A%E4%F6%FC%DF%80")},
      {"a redirect the extension writes",
       Get("/echo?raw=HTTP/1.0%20302%20Object%20Moved%0D%0ALocation:%20/qornarchiv/login.html%0D%0A%0D%0A")},
      {"a large body read in pieces", Post("/echo?body", LargeBody(200000))},
      {"a small body", Post("/echo?body", "Kommando=Anmelden")},
      {"no support functions", Get("/echo?support")},
      {"an unknown word", Get("/echo?anderes")},
  };
  // The server variables the extension reads, and the others both hosts offer.
  for (const char* name :
       {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH", "CONTENT_TYPE", "SCRIPT_NAME",
        "PATH_INFO", "SERVER_NAME", "SERVER_PROTOCOL", "REMOTE_ADDR", "REMOTE_HOST", "HTTPS",
        "HTTP_COOKIE", "HTTP_USER_AGENT", "HTTP_ACCEPT_LANGUAGE", "ALL_HTTP", "NO_SUCH_VARIABLE"})
    cases.push_back({name, Get("/echo?var=" + std::string(name), browser)});
  return cases;
}

// isapihost with the Linux echo extension and the Windows test host with the
// target's echo DLL under Wine, both at /echo over the same site folder.
struct BothHosts {
  explicit BothHosts(const Target& target)
      : linux_host({"--site", site.path(), "--extension", "/echo=" ECHO_EXTENSION_PATH}),
        windows_host(target.wine, target.host_exe, "/echo", target.echo_dll, site.path()) {}
  ScratchFolder site;
  HostProcess linux_host;
  windows_test::WineHost windows_host;
};

class WindowsEcho : public testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    if (*GetParam().wine == '\0')
      GTEST_SKIP() << "32-bit Wine (wine32) not installed: only the DLL's file is checked";
    hosts_ = std::make_unique<BothHosts>(GetParam());
    ASSERT_NE(hosts_->windows_host.port(), 0);
  }
  unsigned short linux_port() const { return hosts_->linux_host.port(); }
  unsigned short windows_port() const { return hosts_->windows_host.port(); }

 private:
  std::unique_ptr<BothHosts> hosts_;
};

// The two hosts pass the extension's bytes through as they are, so every
// answer is the same, status line and headers included. What differs, on
// purpose: the record's size on a 32-bit target (cbSize), and where a body
// is delivered (checked below), and the port each host listens on (not
// asked for).
TEST_P(WindowsEcho, AnswersAsTheLinuxHostDoes) {
  const Target& target = GetParam();
  for (const auto& c : Cases()) {
    std::string expected = Exchange(linux_port(), c.request);
    auto size = expected.find("cbSize=192");
    if (size != std::string::npos) expected.replace(size, 10, target.block_size);
    std::string answer = Exchange(windows_port(), c.request);
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(answer.size(), expected.size()) << c.name;
    EXPECT_TRUE(answer == expected) << c.name << ":\n" << answer.substr(0, 2000);
  }
}

// Where the hosts differ on purpose: the Windows server hands over the
// first 48 KiB of a body with the request block and the rest through
// ReadClient; isapihost hands over all of it.
TEST_P(WindowsEcho, DeliversALongBodyAsTheWindowsServerDoes) {
  std::string request = Post("/echo?echo", std::string(100000, 'x'));
  EXPECT_THAT(Exchange(windows_port(), request),
              HasSubstr("\ntotal=100000\navailable=49152\nreadclient=1/16\nbody=xxx"));
  EXPECT_THAT(Exchange(linux_port(), request),
              HasSubstr("\ntotal=100000\navailable=100000\nreadclient=1/0\n"));
  // An extension that reports an error and writes nothing gets a 500 from both.
  EXPECT_EQ(StatusOf(Exchange(windows_port(), Get("/echo?nothing"))), 500);
  EXPECT_EQ(StatusOf(Exchange(linux_port(), Get("/echo?nothing"))), 500);
}

INSTANTIATE_TEST_SUITE_P(Targets, WindowsEcho, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
