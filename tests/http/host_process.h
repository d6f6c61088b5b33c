// Test support: runs isapihost as a child process on a free loopback port,
// with its stderr and access log in files of a scratch folder, and stops it
// by its process id. Also a scratch folder that removes itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace http_test {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder() noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the folder, creating its folders; returns its path.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// Starts the program ARGV[0] with ARGV and ENVIRONMENT added to this
// process's, its standard output and error in the files named; it gets
// SIGTERM when the test process dies.
pid_t SpawnProgram(std::vector<std::string> argv,
                   const std::map<std::string, std::string>& environment,
                   const std::string& stdout_path, const std::string& stderr_path);
// Waits until the program PID says "listening on 127.0.0.1:PORT" in its
// standard error file; answers PORT. Fails the test naming WHO and answers 0
// when it ends first (PID becomes -1) or PATIENCE passes.
unsigned short AwaitListeningPort(pid_t& pid, const std::string& stderr_path,
                                  std::chrono::seconds patience, const std::string& who);
// SIGTERM, then waits up to PATIENCE, then SIGKILL (KILLED says so); answers
// the exit status (-1: killed by a signal). PID becomes -1.
int StopProcess(pid_t& pid, std::chrono::milliseconds patience, bool* killed = nullptr);

class HostProcess {
 public:
  // Starts the host with --listen 127.0.0.1:0, --access-log and ARGUMENTS;
  // waits until it says which port it bound. Fails the test when it does not.
  explicit HostProcess(std::vector<std::string> arguments,
                       std::map<std::string, std::string> environment = {});
  ~HostProcess() noexcept;  // stops the host; fails the test unless it exits 0
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGTERM, then waits for the exit; returns the exit status (-1: killed).
  int Stop(std::chrono::milliseconds patience = std::chrono::seconds(20));
  std::string ErrorLog() const { return ReadFile(folder_.path() + "/stderr"); }
  std::string AccessLog() const { return ReadFile(folder_.path() + "/access.log"); }

 private:
  ScratchFolder folder_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

// Runs the host to its end (for options it refuses at start-up, and for
// --check-config) with ENVIRONMENT added to this process's; returns the exit
// status and fills ERRORS with what it wrote to stderr.
int RunHostToEnd(const std::vector<std::string>& arguments, std::string& errors,
                 std::string* output = nullptr,
                 const std::map<std::string, std::string>& environment = {});

// The site folder most tests serve: a page, an image and a text file.
std::string MakeTestSite(const ScratchFolder& folder);

std::string EchoExtensionPath();
std::string RealExtensionPath();

}  // namespace http_test
