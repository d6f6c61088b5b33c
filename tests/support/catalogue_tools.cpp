// Child processes for the catalogue tool tests, through posix_spawn with
// files for the three standard streams, so no pipe can fill up and block.
#include "catalogue_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

// POSIX has the program declare this variable itself; no header is bound to do so.
extern char** environ;

namespace qorn_test {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// An inherited entry is skipped when `extra` has its name, so the child never sees an old and a
// new value side by side: PATH=/bin with {PATH: /x} yields only PATH=/x.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    if (!extra.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// The spawn's file actions, destroyed on every path.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void Open(int fd, const std::filesystem::path& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0600);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ToolRun RunTool(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::string& input, const std::filesystem::path& scratch,
                const std::map<std::string, std::string>& environment) {
  const auto in = scratch / "tool.stdin", out = scratch / "tool.stdout",
             err = scratch / "tool.stderr";
  // The temporary stream closes at the end of this statement, so the whole input is in the file
  // before the child opens it.
  std::ofstream(in, std::ios::binary) << input;
  FileActions files;
  files.Open(0, in, O_RDONLY);
  files.Open(1, out, O_WRONLY | O_CREAT | O_TRUNC);
  files.Open(2, err, O_WRONLY | O_CREAT | O_TRUNC);

  std::vector<std::string> argv_text = {program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // The pointers lead into argv_text's strings, so they are taken only once that vector is
  // complete; adding to it afterwards could move them. The same holds for env and env_text.
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = ChildEnvironment(environment);
  std::vector<char*> env;
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);

  ToolRun run;
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), files.get(), nullptr, argv.data(), env.data());
  std::filesystem::remove(in);
  // The result keeps its exit_code of -1, with both outputs empty.
  if (spawned != 0) return run;
  int status = 0;
  // A signal can interrupt the wait, which then returns -1 and is repeated.
  while (waitpid(pid, &status, 0) < 0) {
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after the child has ended, when its output is complete.
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

}  // namespace qorn_test
