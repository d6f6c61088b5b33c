// The extension's settings as the host hands them over: --extension-setting
// on the command line and in a config file, and --login-scope, reach the
// real extension and win over a variable of the same name in the host's
// environment, which the extension still reads for what it is not handed; a
// wrong one stops the start, naming the setting.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive_host.h"
#include "catalogue.h"
#include "host_process.h"

namespace load_test {
namespace {

// The login scope shows in the login's answer: a session cookie in browser
// scope, none in process scope.
TEST(ExtensionSettings, AHandedLoginScopeReachesTheExtensionAndWinsOverTheEnvironment) {
  const qorn_test::Catalogue catalogue(qorn_test::Backend::Sqlite);
  http_test::ScratchFolder folder;
  const std::string config =
      folder.Write("isapihost.conf", "extension-setting = QORN_LOGIN_SCOPE=browser\n");
  const struct {
    std::vector<std::string> options;
    std::map<std::string, std::string> environment;
    bool browser;
    const char* what;
  } cases[] = {
      {{"--extension-setting", "QORN_LOGIN_SCOPE=browser"},
       {{"QORN_LOGIN_SCOPE", "process"}},
       true,
       "the option over the environment"},
      {{"--config", config}, {{"QORN_LOGIN_SCOPE", "process"}}, true, "the config file's line"},
      {{"--extension-setting", "QORN_LOGIN_SCOPE=process"},
       {{"QORN_LOGIN_SCOPE", "browser"}},
       false,
       "process scope handed over"},
      {{"--extension-setting", "QORN_POOL_LIMIT=8"},
       {{"QORN_LOGIN_SCOPE", "browser"}},
       true,
       "the environment for a setting not handed over"},
      {{"--login-scope", "process", "--extension-setting", "QORN_LOGIN_SCOPE=browser"},
       {},
       false,
       "--login-scope over a setting of its name"},
  };
  for (const auto& c : cases) {
    ArchiveHost host(c.options, c.environment);
    const Answer login = Post(host.port(), LoginBody(catalogue));
    EXPECT_EQ(KindOf(login.body, ""), PageKind::ToStartPage) << c.what;
    EXPECT_EQ(!login.set_cookie.empty(), c.browser) << c.what;
  }
}

TEST(ExtensionSettings, AWrongOneHandedOverStopsTheStartNamingIt) {
  std::string errors;
  EXPECT_EQ(http_test::RunHostToEnd(
                {"--extension", "/qornarchiv/qornisapi.dll=" + http_test::RealExtensionPath(),
                 "--extension-setting", "QORN_POOL_LIMIT=0"},
                errors, nullptr, {{"QORN_POOL_LIMIT", "8"}}),
            1);
  EXPECT_NE(errors.find("qornisapi: QORN_POOL_LIMIT must be a whole number of at least 1\n"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("refused to start"), std::string::npos) << errors;
}

}  // namespace
}  // namespace load_test
