// Starting and stopping the Windows test host under Wine.
#include "wine_host.h"

#include <sys/wait.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace windows_test {
namespace {

// Wine starts a program in a second or two once the prefix exists; a loaded
// machine may take longer.
constexpr auto kStartupPatience = std::chrono::seconds(60);
constexpr auto kStopPatience = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// What every program under Wine here runs with, unless EXTRA says otherwise:
// the run's prefix, no debug output, and no prompts to install Wine's
// browser and .NET runtimes (nothing here needs them).
std::map<std::string, std::string> WineEnvironment(
    const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> environment = extra;
  environment.insert({{"WINEPREFIX", WINE_PREFIX},
                      {"WINEDEBUG", "-all"},
                      {"WINEDLLOVERRIDES", "mscoree,mshtml="}});
  return environment;
}

}  // namespace

std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

WineHost::WineHost(const std::string& wine, const std::string& host_exe, const std::string& url,
                   const std::string& dll, const std::string& site,
                   const std::map<std::string, std::string>& extra,
                   const std::vector<std::string>& options) {
  std::vector<std::string> argv_text{
      wine, host_exe, "--extension", url + "=" + WindowsPath(dll), "--site", site};
  argv_text.insert(argv_text.end(), options.begin(), options.end());
  std::string errors_path = folder_.path() + "/stderr";
  pid_ = http_test::SpawnProgram(argv_text, WineEnvironment(extra), folder_.path() + "/stdout",
                                 errors_path);
  port_ =
      http_test::AwaitListeningPort(pid_, errors_path, kStartupPatience, "the Windows test host");
}

// Killed by the signal under Wine, it has no exit status worth checking.
WineHost::~WineHost() noexcept { http_test::StopProcess(pid_, kStopPatience); }

int RunHostToEnd(const std::string& wine, const std::string& host_exe, const std::string& url,
                 const std::string& dll, const std::map<std::string, std::string>& environment,
                 std::string& errors) {
  http_test::ScratchFolder folder;
  const std::string errors_path = folder.path() + "/stderr";
  pid_t pid =
      http_test::SpawnProgram({wine, host_exe, "--extension", url + "=" + WindowsPath(dll)},
                              WineEnvironment(environment), folder.path() + "/stdout", errors_path);
  const auto deadline = std::chrono::steady_clock::now() + kStartupPatience;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      http_test::StopProcess(pid, kStopPatience);
      errors = http_test::ReadFile(errors_path);
      return -1;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  errors = http_test::ReadFile(errors_path);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WineHost::ErrorLog() const { return http_test::ReadFile(folder_.path() + "/stderr"); }

}  // namespace windows_test
