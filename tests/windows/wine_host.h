// Test support for the windows level: the Windows test host run under Wine
// in the run's prefix, serving one extension DLL on a free loopback port,
// stopped by its process id.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "host_process.h"

namespace windows_test {

class WineHost {
 public:
  // Starts HOST_EXE with WINE, serving DLL at URL, with ENVIRONMENT added to
  // this process's (WINEPREFIX there names another prefix than the run's)
  // and the host's further OPTIONS; waits until it says which
  // port it bound. Fails the test when it does not.
  WineHost(const std::string& wine, const std::string& host_exe, const std::string& url,
           const std::string& dll, const std::string& site,
           const std::map<std::string, std::string>& environment = {},
           const std::vector<std::string>& options = {});
  ~WineHost() noexcept;  // stops it
  WineHost(const WineHost&) = delete;
  WineHost& operator=(const WineHost&) = delete;

  unsigned short port() const { return port_; }
  std::string ErrorLog() const;

 private:
  http_test::ScratchFolder folder_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

// Runs HOST_EXE with WINE, serving DLL at URL with ENVIRONMENT added, until
// it ends (a host whose extension refuses to load ends at once); answers its
// exit status (-1 when it had to be stopped) and fills ERRORS with its
// standard error.
int RunHostToEnd(const std::string& wine, const std::string& host_exe, const std::string& url,
                 const std::string& dll, const std::map<std::string, std::string>& environment,
                 std::string& errors);

// A file of this machine as Windows programs under Wine name it (drive Z: is /).
std::string WindowsPath(const std::string& path);

}  // namespace windows_test
