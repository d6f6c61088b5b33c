// isapihost: the web server of the Qorn archive. Reads its options and runs
// the host with them (host/run.h), or with --check-config checks them, says
// what is wrong, and exits. Everything else lives in the isapihost_core
// library, which the tests link too.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "host/options.h"
#include "host/run.h"

int main(int argc, char** argv) {
  auto parsed = isapihost::ParseOptions(argc, argv);
  if (parsed.show_help) {
    std::cout << isapihost::HelpText();
    return EXIT_SUCCESS;
  }
  if (parsed.show_version) {
    std::cout << "isapihost " << QORN_VERSION << "\n";
    return EXIT_SUCCESS;
  }
  // A client closing early must not kill the host with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  if (parsed.check_config) {
    try {
      return isapihost::CheckConfiguration(parsed);
    } catch (const std::exception& error) {
      std::cerr << "isapihost: " << error.what() << "\n";
      return EXIT_FAILURE;
    }
  }
  if (!parsed.problems.empty()) {
    for (const std::string& problem : parsed.problems)
      std::cerr << "isapihost: " << problem << "\n";
    std::cerr << "Try 'isapihost --help'.\n";
    return 2;
  }
  try {
    return isapihost::Serve(*parsed.options);
  } catch (const std::exception& error) {
    std::cerr << "isapihost: " << error.what() << "\n";
    return EXIT_FAILURE;
  }
}
