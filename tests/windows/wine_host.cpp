// Starting and stopping the Windows test host under Wine.
#include "wine_host.h"

#include <chrono>
#include <map>
#include <vector>

namespace windows_test {
namespace {

// Wine starts a program in a second or two once the prefix exists; a loaded
// machine may take longer.
constexpr auto kStartupPatience = std::chrono::seconds(60);
constexpr auto kStopPatience = std::chrono::seconds(10);

}  // namespace

std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

WineHost::WineHost(const std::string& wine, const std::string& host_exe, const std::string& url,
                   const std::string& dll, const std::string& site,
                   const std::map<std::string, std::string>& extra, const std::vector<std::string>& options) {
  std::vector<std::string> argv_text{wine, host_exe, "--extension", url + "=" + WindowsPath(dll), "--site", site};
  argv_text.insert(argv_text.end(), options.begin(), options.end());
  std::map<std::string, std::string> environment{
      {"WINEPREFIX", WINE_PREFIX},
      {"WINEDEBUG", "-all"},
      // No prompts to install Wine's browser and .NET runtimes: nothing here needs them.
      {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  environment.insert(extra.begin(), extra.end());
  std::string errors_path = folder_.path() + "/stderr";
  pid_ = http_test::SpawnProgram(argv_text, environment, folder_.path() + "/stdout", errors_path);
  port_ = http_test::AwaitListeningPort(pid_, errors_path, kStartupPatience, "the Windows test host");
}

// Killed by the signal under Wine, it has no exit status worth checking.
WineHost::~WineHost() noexcept { http_test::StopProcess(pid_, kStopPatience); }

std::string WineHost::ErrorLog() const { return http_test::ReadFile(folder_.path() + "/stderr"); }

}  // namespace windows_test
