// Running the catalogue tools (qornadmin, postgres-setup) as their users do:
// a child process with given arguments, standard input from a text (so never
// a terminal), and its exit status and output collected.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qorn_test {

struct ToolRun {
  int exit_code = -1;  // -1 when the program could not start or was killed
  std::string out;
  std::string err;
};

// Runs `program` with `args`; `input` is its standard input and `environment`
// is added to (or replaces in) this process's environment for the child.
// Output goes through files in `scratch`, an existing folder.
ToolRun RunTool(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::string& input, const std::filesystem::path& scratch,
                const std::map<std::string, std::string>& environment = {});

}  // namespace qorn_test
