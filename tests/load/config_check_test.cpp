// isapihost --check-config over the real extension, as the service runs it
// before each start: every kind of bad names-file line is named with its file
// and line and never with its text, the extension's variables and the host's
// config file likewise, and a sound configuration passes. Then the running
// host: the error stream names a bad names file once at start and once after
// each change however many logins fail meanwhile, and while it is bad no data
// source of it can be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive_host.h"
#include "catalogue.h"
#include "host_process.h"

namespace load_test {
namespace {

const std::string kTarget = "/qornarchiv/qornisapi.dll";

struct Checked {
  int status = -1;
  std::string errors;
};

Checked Check(const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment = {}) {
  Checked checked;
  std::vector<std::string> all{"--check-config"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  checked.status = http_test::RunHostToEnd(all, checked.errors, nullptr, environment);
  return checked;
}

std::vector<std::string> WithExtension(const std::string& names_file) {
  return {"--extension", kTarget + "=" + http_test::RealExtensionPath(), "--datasources",
          names_file};
}

// A sound line before and after the bad one, so that the line number counts.
// Every bad line holds "geheim", which the check must never repeat.
TEST(ConfigCheck, NamesEachKindOfBadNamesFileLineByFileAndLineWithoutItsText) {
  struct Case {
    std::string line;
    std::string what;  // empty: the ODBC keyword rules' own words, not pinned here
  } cases[] = {
      {"falsch = odbc:DSN=qorn;UID=geheim", ""},
      {"falsch = odbc:DSN=qorn;PWD=geheim", ""},
      {"falsch = odbc:Server=geheim", ""},
      {"falsch = odbc:DSN={geheim", ""},
      {"falsch: geheim", "no '=' between name and location"},
      {"geheim", "no '=' between name and location"},
      {"= sqlite:geheim.db", "a name or a location is empty"},
      {"geheim =", "a name or a location is empty"},
      {"gut = sqlite:geheim.db", "a name is given twice"},
      {"falsch = sqlite:", "an SQLite location has no path"},
      {"falsch = postgresql://qorn:geheim@localhost/qorn",
       "a PostgreSQL location carries a user or password"},
      {"falsch = postgresql://localhost/qorn?password=geheim",
       "a PostgreSQL location carries a user or password"},
      {"falsch = mysql://geheim", "a location is neither sqlite:PATH, postgresql:// nor odbc:"},
  };
  http_test::ScratchFolder folder;
  for (const Case& c : cases) {
    const std::string names =
        folder.Write("datenquellen", "# Datenquellen\ngut = sqlite:katalog.db\n" + c.line +
                                         "\nnoch = sqlite:n.db\n");
    const Checked checked = Check(WithExtension(names));
    EXPECT_EQ(checked.status, 1) << c.line << "\n" << checked.errors;
    const std::string named = "isapihost: " + names + ":3: " + c.what;
    EXPECT_EQ(Count(checked.errors, named), 1) << c.line << "\n" << checked.errors;
    EXPECT_EQ(Count(checked.errors, "isapihost: " + names + ":"), 1) << c.line << "\n"
                                                                     << checked.errors;
    EXPECT_EQ(checked.errors.find("geheim"), std::string::npos) << c.line << "\n" << checked.errors;
    EXPECT_NE(checked.errors.find("isapihost: the configuration has 1 problem\n"),
              std::string::npos)
        << checked.errors;
  }
}

TEST(ConfigCheck, NamesEveryBadLineOfOneFileAndEveryWrongVariable) {
  http_test::ScratchFolder folder;
  const std::string names =
      folder.Write("datenquellen", "kaputt\ngut = sqlite:k.db\ngut = sqlite:k.db\n");
  const Checked checked = Check(WithExtension(names), {{"QORN_SESSION_LIMIT", "viele"},
                                                       {"QORN_LOGIN_FAILURE_WINDOW_SECONDS", "0"}});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.errors,
            "isapihost: QORN_SESSION_LIMIT must be a whole number of at least 1\n"
            "isapihost: QORN_LOGIN_FAILURE_WINDOW_SECONDS must be a whole number of at least 1\n"
            "isapihost: " +
                names +
                ":1: no '=' between name and location\n"
                "isapihost: " +
                names +
                ":3: a name is given twice\n"
                "isapihost: the configuration has 4 problems\n");
}

// The settings the options hand over are checked as the start reads them:
// before the environment's, which the check reads for the rest.
TEST(ConfigCheck, ChecksTheHandedSettingsBeforeTheEnvironmentsOfTheSameName) {
  http_test::ScratchFolder folder;
  const std::string names = folder.Write("datenquellen", "gut = sqlite:k.db\n");
  const std::string config = folder.Write("isapihost.conf",
                                          "extension-setting = QORN_SESSION_LIMIT=viele\n"
                                          "extension-setting = QORN_POOL_LIMIT=8\n");
  std::vector<std::string> arguments = WithExtension(names);
  arguments.insert(arguments.end(), {"--config", config});
  Checked checked = Check(arguments, {{"QORN_POOL_LIMIT", "0"}, {"QORN_SESSION_LIMIT", "50"}});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.errors,
            "isapihost: QORN_SESSION_LIMIT must be a whole number of at least 1\n"
            "isapihost: the configuration has 1 problem\n");
  arguments.insert(arguments.end(), {"--extension-setting", "QORN_SESSION_LIMIT=50"});
  checked = Check(arguments, {{"QORN_POOL_LIMIT", "0"}});
  EXPECT_EQ(checked.status, 0) << checked.errors;
  // The names file comes from --datasources, not from the environment.
  checked = Check(WithExtension(names), {{"QORN_DATASOURCES", folder.path() + "/fehlt"}});
  EXPECT_EQ(checked.status, 0) << checked.errors;
}

TEST(ConfigCheck, NamesANamesFileThatCannotBeRead) {
  http_test::ScratchFolder folder;
  const std::string missing = folder.path() + "/fehlt";
  const Checked checked = Check(WithExtension(missing));
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(
      checked.errors.find("isapihost: " + missing + ": the data-source file cannot be read\n"),
      std::string::npos)
      << checked.errors;
}

TEST(ConfigCheck, NamesEveryBadConfigLineAndWhatTheOptionsName) {
  http_test::ScratchFolder folder;
  const std::string names = folder.Write("datenquellen", "gut = sqlite:k.db\n");
  const std::string config =
      folder.Write("isapihost.conf",
                   "# Einstellungen\nworkers = 0\nsite = " + folder.path() +
                       "/keine-seite\nfrobnicate = 1\n"
                       "extension = " +
                       kTarget + "=" + http_test::RealExtensionPath() + "\ndatasources = " + names +
                       "\naccess-log = " + folder.path() + "/kein-ordner/access.log\n");
  const Checked checked = Check({"--config", config});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.errors, "isapihost: " + config +
                                ":2: bad value for --workers: '0'\n"
                                "isapihost: " +
                                config +
                                ":4: unknown option --frobnicate\n"
                                "isapihost: site folder " +
                                folder.path() +
                                "/keine-seite does not exist\n"
                                "isapihost: --access-log: " +
                                folder.path() + "/kein-ordner/access.log cannot be made in " +
                                folder.path() +
                                "/kein-ordner\n"
                                "isapihost: the configuration has 4 problems\n");
}

TEST(ConfigCheck, PassesASoundConfigurationAndStartsNothing) {
  http_test::ScratchFolder folder;
  const std::string names =
      folder.Write("datenquellen",
                   "# Datenquellen\n\nqorn = sqlite:qorn.db   # die eigene\n"
                   "zentral = postgresql://db.example.org:5432/katalog\nfern = odbc:DSN=qorn\n");
  const std::string config = folder.Write(
      "isapihost.conf", "listen = 127.0.0.1:1\nsite = " + http_test::MakeTestSite(folder) +
                            "\nextension = " + kTarget + "=" + http_test::RealExtensionPath() +
                            "\ndatasources = " + names + "\naccess-log = " + folder.path() +
                            "/access.log\nlogin-scope = browser\n");
  const Checked checked = Check({"--config", config}, {{"QORN_SESSION_LIMIT", "50"}});
  EXPECT_EQ(checked.status, 0) << checked.errors;
  EXPECT_EQ(checked.errors, "isapihost: the configuration is sound\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/access.log")) << "the check makes no file";
}

TEST(NamesFileLog, NamesABadNamesFileOnceAtStartAndOnceAfterEachChange) {
  qorn_test::Catalogue catalogue(qorn_test::Backend::Sqlite);
  http_test::ScratchFolder folder;
  const std::string good = "gut = " + catalogue.Location() + "\n";
  const std::string names =
      folder.Write("datenquellen", good + "falsch = odbc:DSN=qorn;UID=geheim\n");
  http_test::HostProcess host(
      {"--extension", kTarget + "=" + http_test::RealExtensionPath(), "--datasources", names});
  const std::string refused = "qornisapi: names file " + names +
                              " refused as a whole: every login fails until it is mended\n";

  // At start, before any login.
  std::string errors = host.ErrorLog();
  EXPECT_EQ(Count(errors, "qornisapi: " + names + ":2: "), 1) << errors;
  EXPECT_EQ(Count(errors, refused), 1) << errors;

  // The whole file is refused: the good line's data source too, and every
  // failed login leaves no further line.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(KindOf(Post(host.port(), LoginBody(catalogue, "gut")).body, ""),
              PageKind::ToLoginPage);
  errors = host.ErrorLog();
  EXPECT_EQ(Count(errors, "qornisapi: " + names + ":"), 1) << errors;
  EXPECT_EQ(Count(errors, refused), 1) << errors;

  // An edit that leaves another bad line: named at the next login, once.
  folder.Write("datenquellen", "kaputt\n" + good);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(KindOf(Post(host.port(), LoginBody(catalogue, "gut")).body, ""),
              PageKind::ToLoginPage);
  errors = host.ErrorLog();
  EXPECT_EQ(Count(errors, "qornisapi: " + names + ":1: no '=' between name and location\n"), 1)
      << errors;
  EXPECT_EQ(Count(errors, refused), 2) << errors;

  // Mended: the next login works, and the stream says so once.
  folder.Write("datenquellen", good);
  EXPECT_EQ(KindOf(Post(host.port(), LoginBody(catalogue, "gut")).body, ""), PageKind::ToStartPage);
  EXPECT_EQ(KindOf(Post(host.port(), LoginBody(catalogue, "gut")).body, ""), PageKind::ToStartPage);
  errors = host.ErrorLog();
  EXPECT_EQ(Count(errors, "qornisapi: names file " + names + " accepted again\n"), 1) << errors;
  EXPECT_EQ(Count(errors, "qornisapi: " + names + ":"), 2) << errors;
  EXPECT_EQ(errors.find("geheim"), std::string::npos) << errors;
  EXPECT_EQ(errors.find(catalogue.Password()), std::string::npos) << errors;
}

TEST(NamesFileLog, SaysNothingOfASoundNamesFile) {
  qorn_test::Catalogue catalogue(qorn_test::Backend::Sqlite);
  http_test::ScratchFolder folder;
  const std::string names = folder.Write("datenquellen", "gut = " + catalogue.Location() + "\n");
  http_test::HostProcess host(
      {"--extension", kTarget + "=" + http_test::RealExtensionPath(), "--datasources", names});
  EXPECT_EQ(KindOf(Post(host.port(), LoginBody(catalogue, "gut")).body, ""), PageKind::ToStartPage);
  // The login's own line is the extension's only one: nothing of the names file.
  const std::string errors = host.ErrorLog();
  EXPECT_EQ(Count(errors, "qornisapi:"), 1) << errors;
  EXPECT_EQ(Count(errors, "qornisapi: login opened: "), 1) << errors;
}

}  // namespace
}  // namespace load_test
