// Starting and stopping the host under test.
#include "host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace http_test {
namespace {

// Start-up loads the extensions and binds; on a loaded CI machine it may take a while.
constexpr auto startup_patience = std::chrono::seconds(15);

// Puts ISAPIHOST_PATH in front as argv[0], the program SpawnProgram executes, so callers pass only
// the options.
pid_t Spawn(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, const std::string& stdout_path,
            const std::string& stderr_path) {
  std::vector<std::string> argv{ISAPIHOST_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return SpawnProgram(argv, environment, stdout_path, stderr_path);
}

}  // namespace

pid_t SpawnProgram(std::vector<std::string> argv_text,
                   const std::map<std::string, std::string>& environment,
                   const std::string& stdout_path, const std::string& stderr_path) {
  // Both processes return from fork: the child sees 0 and never leaves the block below, the parent
  // gets the child's id. A failed fork hands its -1 on to the caller.
  pid_t pid = fork();
  if (pid == 0) {
    // A test run that dies (a crash, a CTest timeout) takes its host along.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Opened in the child, so the parent holds no descriptor for them. O_TRUNC empties a file left
    // from an earlier run, so an old port line cannot be read as the new one.
    int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit instead of exit: the child is a copy of the test process and must not run its exit
    // handlers or flush its buffered output a second time.
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    // Set after the fork, so only the child's environment changes; the last argument 1 lets a
    // given value replace an inherited one.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // The pointers refer into argv_text, this function's own copy, which must not change between
    // here and execv. execv finds the end of the list by the null pointer.
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Returns only when the program could not be started; the child then ends with 127, which the
    // parent sees as an ordinary exit status.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Polls the error file every 10 ms and checks in between whether the process has ended, so a host
// that refuses its options fails the test at once instead of after the whole patience.
unsigned short AwaitListeningPort(pid_t& pid, const std::string& stderr_path,
                                  std::chrono::seconds patience, const std::string& who) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  const std::string marker = "listening on 127.0.0.1:";
  while (std::chrono::steady_clock::now() < deadline) {
    // Read anew each round. Before the child has created the file this is an empty string, which
    // just means another round.
    std::string errors = ReadFile(stderr_path);
    auto at = errors.find(marker);
    if (at != std::string::npos && errors.find('\n', at) != std::string::npos)
      return static_cast<unsigned short>(std::stoi(errors.substr(at + marker.size())));
    int status = 0;
    // A match means the child has been reaped and its id may be given to another process; -1 keeps
    // StopProcess from signalling that one.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      ADD_FAILURE() << who << " ended at start-up:\n" << errors;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << who << " did not report its port:\n" << ReadFile(stderr_path);
  return 0;
}

int StopProcess(pid_t& pid, std::chrono::milliseconds patience, bool* killed) {
  if (killed != nullptr) *killed = false;
  // Besides marking a process already reaped, values up to 0 have a special meaning to kill: 0
  // signals the caller's own process group and -1 every process it may signal.
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  // With WNOHANG, 0 means still running. The call that ends the loop also reaps the child and
  // fills status.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait without WNOHANG is short; it is needed so that no
      // zombie remains.
      waitpid(pid, &status, 0);
      pid = -1;
      if (killed != nullptr) *killed = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
  // An exit with 3 gives 3; an end by a signal such as SIGSEGV has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the six X in place with a unique ending, hence a modifiable string and not a
  // literal.
  std::string pattern = (std::filesystem::temp_directory_path() / "http-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("cannot create a scratch folder");
  path_ = made;
}

ScratchFolder::~ScratchFolder() noexcept {
  std::error_code ignored;
  // The overload with an error code reports file errors there; an exception leaving this noexcept
  // destructor would end the whole test program.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path file = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream is closed at the end of the statement, so the content is in the file
  // before the path is returned.
  std::ofstream(file, std::ios::binary) << content;
  return file.string();
}

// A file that cannot be opened reads as an empty string, not as an error; the polling in
// AwaitListeningPort relies on that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

HostProcess::HostProcess(std::vector<std::string> arguments,
                         std::map<std::string, std::string> environment) {
  std::vector<std::string> all{"--listen", "127.0.0.1:0", "--access-log",
                               folder_.path() + "/access.log"};
  // The caller's arguments come after the defaults, so an option given twice appears last with the
  // caller's value.
  all.insert(all.end(), arguments.begin(), arguments.end());
  pid_ = Spawn(all, environment, folder_.path() + "/stdout", folder_.path() + "/stderr");
  port_ = AwaitListeningPort(pid_, folder_.path() + "/stderr", startup_patience, "isapihost");
}

// Every test's host must end cleanly: a crash or a sanitizer finding at exit
// fails the test that caused it.
HostProcess::~HostProcess() noexcept {
  // Nothing to check when the test has called Stop itself or the host ended at start-up: pid_ is
  // -1 then. The folder is removed only after this body, so ErrorLog can still read it.
  if (pid_ <= 0) return;
  int status = Stop();
  if (status != 0) ADD_FAILURE() << "isapihost exited with " << status << ":\n" << ErrorLog();
}

int HostProcess::Stop(std::chrono::milliseconds patience) {
  bool killed = false;
  // pid_ goes in by reference and comes back as -1, so a second Stop sends no signal and answers
  // -1.
  int status = StopProcess(pid_, patience, &killed);
  if (killed) ADD_FAILURE() << "isapihost did not stop on SIGTERM";
  return status;
}

int RunHostToEnd(const std::vector<std::string>& arguments, std::string& errors,
                 std::string* output, const std::map<std::string, std::string>& environment) {
  ScratchFolder folder;
  pid_t pid = Spawn(arguments, environment, folder.path() + "/stdout", folder.path() + "/stderr");
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + startup_patience;
  // Waits for the host to end by itself, without SIGTERM. When the patience passes it is killed,
  // the test fails, and errors and output stay as the caller passed them.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "isapihost kept running";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  errors = ReadFile(folder.path() + "/stderr");
  if (output != nullptr) *output = ReadFile(folder.path() + "/stdout");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeTestSite(const ScratchFolder& folder) {
  folder.Write("site/qornarchiv/login.html", "<html><body>Anmeldung</body></html>\n");
  // The length is given because the content holds zero bytes, at the first of which a plain
  // literal would end.
  folder.Write("site/qornarchiv/buttons/speichern.gif",
               std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
  folder.Write("site/qornarchiv/notes.txt", "plain text\n");
  // The error page's look, as the archive's site ships it.
  folder.Write("site/.fehlerseite.html",
               "<HTML><BODY BGCOLOR=#000000 TEXT=#FFCE00><H1>{status}</H1></BODY></HTML>\n");
  return folder.path() + "/site";
}

std::string EchoExtensionPath() { return ECHO_EXTENSION_PATH; }
std::string RealExtensionPath() { return QORNISAPI_PATH; }

}  // namespace http_test
