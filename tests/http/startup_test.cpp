// Start-up: --help documents every option, wrong options and extensions that
// cannot be loaded stop the host with a clear message and a non-zero exit,
// and every bad line of a config file is named, at a start and by the check.
#include <gtest/gtest.h>

#include "host_process.h"

namespace http_test {
namespace {

// Each name is sought as a plain substring of the collected output, so wording and order of the
// help may change freely. An exit code other than 0 ends the test at once, as there would be no
// help text worth searching.
TEST(Startup, HelpDocumentsEveryOption) {
  std::string errors, output;
  ASSERT_EQ(RunHostToEnd({"--help"}, errors, &output), 0);
  // This list is kept by hand: a new option is covered only once its name is added here.
  for (const char* option : {"--listen",
                             "--site",
                             "--extension",
                             "--datasources",
                             "--login-scope",
                             "--access-log",
                             "--workers",
                             "--queue",
                             "--io-threads",
                             "--max-header-bytes",
                             "--max-body-bytes",
                             "--max-connections",
                             "--request-timeout",
                             "--keepalive-timeout",
                             "--shutdown-timeout",
                             "--extension-keep-alive",
                             "--extension-setting",
                             "--config",
                             "--check-config",
                             "--help"})
    EXPECT_NE(output.find(option), std::string::npos) << option;
}

TEST(Startup, StopsWithAClearMessageWhenItCannotStart) {
  // The arguments are a complete command line, the message a fragment that must occur somewhere in
  // the error text, so a path or hint around it does no harm.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--extension", "/x.dll=/nonexistent/x.so"}, "cannot load extension /nonexistent/x.so"},
      {{"--extension", "/x.dll=" + std::string(INCOMPLETE_EXTENSION_PATH)},
       "no entry point HttpExtensionProc in " + std::string(INCOMPLETE_EXTENSION_PATH)},
      {{"--extension", "/x.dll=" + std::string(REFUSING_EXTENSION_PATH)},
       "GetExtensionVersion of " + std::string(REFUSING_EXTENSION_PATH) + " refused to start"},
      {{"--site", "/nonexistent/site"}, "site folder /nonexistent/site does not exist"},
      {{"--site", "/tmp", "--listen", "127.0.0.1"}, "bad value for --listen"},
      {{"--site", "/tmp", "--workers", "0"}, "bad value for --workers"},
      {{"--site", "/tmp", "--request-timeout", "soon"}, "bad value for --request-timeout"},
      {{"--site", "/tmp", "--login-scope", "everybody"}, "bad value for --login-scope"},
      {{"--site", "/tmp", "--frobnicate", "1"}, "unknown option --frobnicate"},
      {{"--site", "/tmp", "--extension-keep-alive=maybe"},
       "bad value for --extension-keep-alive: 'maybe'"},
      // A wrong setting is not repeated: it may be one no log should hold.
      {{"--site", "/tmp", "--extension-setting", "geheim"},
       "bad value for --extension-setting: not NAME=VALUE with a NAME of letters, digits and _\n"},
      {{"--site", "/tmp", "--extension-setting", "QORN GEHEIM=1"},
       "bad value for --extension-setting: not NAME=VALUE with a NAME of letters, digits and _\n"},
      {{"--site", "/tmp", "--extension-setting", "=geheim"},
       "bad value for --extension-setting: not NAME=VALUE with a NAME of letters, digits and _\n"},
      {{}, "nothing to serve"},
  };
  // The error string is made anew for each case, so a message left from an earlier run cannot
  // satisfy a later one.
  for (const auto& c : cases) {
    std::string errors;
    // Only a non-zero exit is asked for here; the config file test below pins the exact codes.
    EXPECT_NE(RunHostToEnd(c.arguments, errors), 0) << c.message;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    // A refusal has to come before the host announces that it is listening, whatever the reason
    // for it.
    EXPECT_EQ(errors.find("listening"), std::string::npos) << errors;
    // The search is case-sensitive, hence both spellings: two of the wrong settings carry the word
    // in small letters, one in capitals. No expected message contains it, so both checks can run
    // for all cases.
    EXPECT_EQ(errors.find("geheim"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("GEHEIM"), std::string::npos) << errors;
  }
}

TEST(Startup, NamesEveryBadLineOfAConfigFileWithItsNumber) {
  ScratchFolder folder;
  const std::string config = folder.Write(
      "host.conf", "site = " + MakeTestSite(folder) + "\nworkers = 0\n# gut\nfrobnicate = 1\n");
  std::string errors;
  // The whole text is compared, not a fragment: both lines in file order, then the hint, and
  // nothing else.
  EXPECT_EQ(RunHostToEnd({"--config", config}, errors), 2);
  EXPECT_EQ(errors, "isapihost: " + config +
                        ":2: bad value for --workers: '0'\n"
                        "isapihost: " +
                        config +
                        ":4: unknown option --frobnicate\n"
                        "Try 'isapihost --help'.\n");
  // The check reports the same lines but ends with 1 instead of 2, and with a count in place of
  // the hint. The string is passed again, so the exact comparison holds only if the call replaces
  // its old content.
  EXPECT_EQ(RunHostToEnd({"--check-config", "--config", config}, errors), 1);
  EXPECT_EQ(errors, "isapihost: " + config +
                        ":2: bad value for --workers: '0'\n"
                        "isapihost: " +
                        config +
                        ":4: unknown option --frobnicate\n"
                        "isapihost: the configuration has 2 problems\n");
}

TEST(Startup, ReadsOptionsFromAConfigFile) {
  ScratchFolder folder;
  std::string site = MakeTestSite(folder);
  // The last line is an option without a value, the other two have one. The site must really
  // exist, or the host would stop for that reason.
  std::string config = folder.Write(
      "host.conf", "# test host\nsite = " + site + "\nworkers = 2\nextension-keep-alive\n");
  HostProcess host({"--config", config});
  // A port other than 0 shows that the host came up with these lines accepted.
  EXPECT_NE(host.port(), 0);
}

}  // namespace
}  // namespace http_test
