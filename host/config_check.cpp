// The checks of --check-config beyond parsing: the address, the files and
// folders the options name, and the extensions (extension_loader.h). The
// port is not bound: another host may hold it until this one replaces it.
#include "host/config_check.h"

#include <unistd.h>

#include <boost/asio/ip/address.hpp>

#include <filesystem>
#include <system_error>

#include "host/extension_loader.h"
#include "host/static_files.h"

namespace isapihost {
namespace {

using Problems = std::vector<std::string>;

void CheckListenAddress(const Options& options, Problems& problems) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(options.listen_host, ec);
  if (ec) problems.push_back("--listen: '" + options.listen_host + "' is no IP address");
}

// Opened as the host opens it, and closed again.
void CheckSite(const Options& options, Problems& problems) {
  if (options.site_dir.empty()) return;
  try {
    StaticSite site(options.site_dir);
  } catch (const std::exception& e) {
    problems.push_back(e.what());
  }
}

// Looked at, never made: a check run as another user (root, by hand) must not
// leave a log file the service cannot write. The file must be writable where
// it exists, otherwise the folder the host would make it in.
void CheckAccessLog(const Options& options, Problems& problems) {
  if (options.access_log == "-") return;
  const std::filesystem::path log(options.access_log);
  std::error_code ec;
  if (std::filesystem::exists(log, ec)) {
    if (std::filesystem::is_directory(log, ec) || access(log.c_str(), W_OK) != 0)
      problems.push_back("--access-log: " + options.access_log + " cannot be written");
    return;
  }
  const std::filesystem::path folder =
      log.has_parent_path() ? log.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec) || access(folder.c_str(), W_OK | X_OK) != 0)
    problems.push_back("--access-log: " + options.access_log + " cannot be made in " +
                       folder.string());
}

}  // namespace

std::vector<std::string> CheckConfig(const ParseResult& parsed) {
  Problems problems = parsed.problems;
  if (!parsed.options) return problems;
  const Options& options = *parsed.options;
  CheckListenAddress(options, problems);
  CheckSite(options, problems);
  CheckAccessLog(options, problems);
  const HandedSettings settings(options);
  for (const ExtensionMapping& mapping : options.extensions)
    for (std::string& problem : CheckExtensionFile(mapping.file, settings))
      problems.push_back(std::move(problem));
  return problems;
}

}  // namespace isapihost
