// The host's options (host/options.h), parsed directly: the command line,
// the config file, and the problems both name with their place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"

namespace {

using namespace isapihost;

// Turns the list into the argc and argv form of main. The arguments are taken by value because
// ParseOptions gets pointers to writable characters, and the program name goes in first because
// the insertion may move the strings the pointers refer to.
ParseResult Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "isapihost");
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  // The closing null pointer is part of argv as main receives it, but argc, taken from arguments,
  // does not count it.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(arguments.size()), argv.data());
}

// Reported last, after the problems of single options, when neither a usable site nor a usable
// extension was given.
constexpr std::string_view nothing_to_serve =
    "nothing to serve: give --site DIR or --extension URL=FILE";

// The rows pair a command line with the full list of problems in order. One wrong option does not
// stop the parsing, so several can be reported at once.
TEST(HostOptions, ReadEachKindOfValueAndRefuseWhatItCannotTake) {
  using Problems = std::vector<std::string>;
  const struct {
    std::vector<std::string> arguments;
    // A refused --extension counts as not given, which is why nothing_to_serve follows it, while a
    // bad --workers beside a good --site stands alone. A missing value and an empty one read
    // differently: "--site" at the end needs a value, "--site" with an empty text has a bad one.
    Problems problems;
  } cases[] = {
      {{"--site", "s"}, {}},
      {{"--site=s", "--listen", "[::1]:0"}, {}},
      {{"--extension", "/qornarchiv/qornisapi.dll=lib.so"}, {}},
      {{}, {std::string(nothing_to_serve)}},
      {{"--site", "s", "--listen", "host"}, {"bad value for --listen: 'host'"}},
      {{"--site", "s", "--listen", "h:65536"}, {"bad value for --listen: 'h:65536'"}},
      {{"--site", "s", "--workers", "0"}, {"bad value for --workers: '0'"}},
      {{"--site", "s", "--workers", "4x"}, {"bad value for --workers: '4x'"}},
      {{"--site", "s", "--max-header-bytes", "255"}, {"bad value for --max-header-bytes: '255'"}},
      {{"--site", "s", "--request-timeout", "0"}, {"bad value for --request-timeout: '0'"}},
      {{"--site", "s", "--request-timeout", "86401"}, {"bad value for --request-timeout: '86401'"}},
      {{"--site", "s", "--request-timeout", "1s"}, {"bad value for --request-timeout: '1s'"}},
      {{"--extension", "/x/=lib.so"},
       {"bad value for --extension: '/x/=lib.so'", std::string(nothing_to_serve)}},
      {{"--extension", "x=lib.so"},
       {"bad value for --extension: 'x=lib.so'", std::string(nothing_to_serve)}},
      {{"--extension", "/a?b=lib.so"},
       {"bad value for --extension: '/a?b=lib.so'", std::string(nothing_to_serve)}},
      {{"--site", "s", "--server-name", "a_b.example"},
       {"bad value for --server-name: 'a_b.example'"}},
      {{"--site", "s", "--trusted-proxy", "10.0.0.0/33"},
       {"bad value for --trusted-proxy: '10.0.0.0/33'"}},
      {{"--site", "s", "--login-scope", "everyone"}, {"bad value for --login-scope: 'everyone'"}},
      {{"--site", "s", "--start-page", "login.html"}, {"bad value for --start-page: 'login.html'"}},
      {{"--site", "s", "--extension-keep-alive=maybe"},
       {"bad value for --extension-keep-alive: 'maybe'"}},
      {{"--site", "s", "--bogus", "1"}, {"unknown option --bogus"}},
      {{"--site", "s", "stray"}, {"unexpected argument 'stray'"}},
      {{"--site"}, {"option --site needs a value", std::string(nothing_to_serve)}},
      {{"--site", "", "--workers", "0"},
       {"bad value for --site: ''", "bad value for --workers: '0'", std::string(nothing_to_serve)}},
  };
  for (const auto& c : cases) {
    const ParseResult parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.problems, c.problems) << ::testing::PrintToString(c.arguments);
    // Options come back even when there are problems, so a caller has to look at the problems and
    // cannot take filled options as success.
    EXPECT_TRUE(parsed.options.has_value());
  }
}

// A single value is overwritten by a later one, so workers goes from 4 to 6, while --extension
// adds an entry with each use.
TEST(HostOptions, LandInTheirFieldsAndTheLastOneGivenCounts) {
  // The keep-alive switch stands without a value and must not swallow the --login-scope behind it.
  // An empty --start-page is accepted here, although "login.html" without its leading slash is
  // refused above.
  const ParseResult parsed = Parse({"--site",
                                    "s",
                                    "--listen",
                                    "[::1]:0",
                                    "--workers=4",
                                    "--workers",
                                    "6",
                                    "--request-timeout",
                                    "0.5",
                                    "--extension",
                                    "/a=a.so",
                                    "--extension",
                                    "/b=b.so",
                                    "--server-name",
                                    "Archiv.Example",
                                    "--trusted-proxy",
                                    "10.0.0.0/8",
                                    "--extension-keep-alive",
                                    "--login-scope",
                                    "browser",
                                    "--start-page="});
  ASSERT_TRUE(parsed.problems.empty()) << ::testing::PrintToString(parsed.problems);
  const Options& options = *parsed.options;
  EXPECT_EQ(options.site_dir, "s");
  EXPECT_EQ(options.listen_host, "::1");
  EXPECT_EQ(options.listen_port, 0);
  EXPECT_EQ(options.workers, 6u);
  // Seconds may have a fraction; 0.5 is stored as 500 milliseconds.
  EXPECT_EQ(options.request_timeout, std::chrono::milliseconds(500));
  // Has to stop the test on failure, because the lines below read the second entry.
  ASSERT_EQ(options.extensions.size(), 2u);
  EXPECT_EQ(options.extensions[1].url, "/b");
  EXPECT_EQ(options.extensions[1].file, "b.so");
  // Server names are stored in lower case, whatever case they were given in.
  EXPECT_EQ(options.server_names, std::vector<std::string>{"archiv.example"});
  EXPECT_TRUE(options.trusted_proxies.Trusts("10.9.8.7"));
  EXPECT_TRUE(options.extension_keep_alive);
  EXPECT_EQ(options.login_scope, "browser");
  EXPECT_EQ(options.start_page, "");
  // What was not given keeps its default.
  EXPECT_EQ(options.queue_limit, default_queue_limit);
  EXPECT_EQ(options.keepalive_timeout, default_keepalive_timeout);
  // The switch takes a value only after an equals sign; this form turns it off explicitly.
  EXPECT_EQ(Parse({"--site", "s", "--extension-keep-alive=off"}).options->extension_keep_alive,
            false);
}

// The requests for help and version are noted even if the rest of the line is incomplete or wrong,
// so they work without a site and beside an unknown option.
TEST(HostOptions, HelpVersionAndCheckConfigAreAskedFor) {
  EXPECT_TRUE(Parse({"--site", "s", "--help"}).show_help);
  EXPECT_TRUE(Parse({"-h"}).show_help);
  EXPECT_TRUE(Parse({"--version", "--bogus"}).show_version);
  // --check-config does not silence anything: the same problems are collected as for a normal
  // start.
  const ParseResult checked = Parse({"--check-config", "--workers", "0"});
  EXPECT_TRUE(checked.check_config);
  EXPECT_EQ(checked.problems, (std::vector<std::string>{"bad value for --workers: '0'",
                                                        std::string(nothing_to_serve)}));
}

TEST(HostOptions, HelpShowsEachOptionWithItsDefault) {
  const std::string help = HelpText();
  // Searching backwards from position 0 can only match at the very start, so this checks how the
  // text begins.
  EXPECT_EQ(help.rfind("Usage: isapihost [OPTION]...\n", 0), 0u);
  // The line feeds at both ends pin the entry to a whole line, with its indent, its column and its
  // default.
  EXPECT_NE(
      help.find("\n  --workers N               threads running extension calls (default 16)\n"),
      std::string::npos);
  EXPECT_NE(help.find("\n  --request-timeout SEC     time to receive one request,"),
            std::string::npos);
  EXPECT_NE(help.find("\n  --config FILE             read options from FILE,"), std::string::npos);
}

// Gives a test config files on disk and clears them away again. Write remembers each path, and the
// destructor removes the files after the test, also when an assertion ended it early.
class HostConfigFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    // The stream is a temporary and closes here, so the text is completely written before the path
    // is handed to the parser.
    std::ofstream(path) << text;
    written_.push_back(path);
    return path;
  }
  ~HostConfigFile() override {
    for (const auto& path : written_) std::filesystem::remove(path);
  }

 private:
  std::vector<std::string> written_;
};

// A line may separate name and value by an equals sign or by blanks, may be indented, may end in
// CR LF and may carry a comment. Comment lines and blank lines still count for the numbering,
// which is why the first wrong line is number 6.
TEST_F(HostConfigFile, HoldsTheOptionsOnePerLineAndNamesEachWrongLine) {
  const std::string path = Write("host_options_test.conf",
                                 "# the archive\n"
                                 "site = /srv/site\n"
                                 "workers 8   # a comment after the value\n"
                                 "\n"
                                 "listen=127.0.0.1:9000\r\n"
                                 "bogus = 1\n"
                                 "workers = x\n"
                                 "config = other.conf\n"
                                 "  extension-keep-alive  \n");
  const ParseResult parsed = Parse({"--config", path});
  // The option of a config line is reported with its dashes, as on the command line, but with the
  // file and line in front.
  EXPECT_EQ(parsed.problems,
            (std::vector<std::string>{path + ":6: unknown option --bogus",
                                      path + ":7: bad value for --workers: 'x'",
                                      path + ":8: a config file cannot name another config file"}));
  const Options& options = *parsed.options;
  EXPECT_EQ(options.site_dir, "/srv/site");
  EXPECT_EQ(options.workers, 8u);
  EXPECT_EQ(options.listen_port, 9000);
  // This stands on the last line, behind the three wrong ones, so reading goes on after a problem.
  EXPECT_TRUE(options.extension_keep_alive);
  // The command line after --config has the last word, and before it the file has.
  EXPECT_EQ(Parse({"--config", path, "--workers", "3"}).options->workers, 3u);
  EXPECT_EQ(Parse({"--workers", "3", "--config=" + path}).options->workers, 8u);
}

TEST_F(HostConfigFile, ThatCannotBeReadOrIsTooLongIsAProblem) {
  // The site is given so that the unreadable file is the only problem left to report.
  EXPECT_EQ(Parse({"--site", "s", "--config", "/nonexistent/isapihost.conf"}).problems,
            std::vector<std::string>{"cannot read config file /nonexistent/isapihost.conf"});
  std::string lines;
  // One line more than the limit of 1000. Comment lines count towards it, so a file without a
  // single option can be too long.
  for (int i = 0; i < 1001; ++i) lines += "# line\n";
  const std::string path = Write("host_options_long.conf", lines);
  EXPECT_EQ(Parse({"--site", "s", "--config", path}).problems,
            std::vector<std::string>{path + ": more than 1000 lines"});
}

}  // namespace
