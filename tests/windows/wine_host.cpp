// Starting and stopping the Windows test host under Wine.
#include "wine_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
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
                   const std::string& dll, const std::string& site) {
  std::vector<std::string> argv_text{wine, host_exe, "--extension", url + "=" + WindowsPath(dll), "--site", site};
  std::string errors_path = folder_.path() + "/stderr";
  pid_ = fork();
  if (pid_ == 0) {
    // A test run that dies takes the host along.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int out = open((folder_.path() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    setenv("WINEPREFIX", WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const std::string marker = "listening on 127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + kStartupPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string errors = ErrorLog();
    auto at = errors.find(marker);
    if (at != std::string::npos && errors.find('\n', at) != std::string::npos) {
      port_ = static_cast<unsigned short>(std::stoi(errors.substr(at + marker.size())));
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      ADD_FAILURE() << "the Windows test host ended at start-up:\n" << errors;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the Windows test host did not report its port:\n" << ErrorLog();
}

WineHost::~WineHost() noexcept {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + kStopPatience;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string WineHost::ErrorLog() const { return http_test::ReadFile(folder_.path() + "/stderr"); }

}  // namespace windows_test
