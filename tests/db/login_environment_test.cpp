// A login takes its user and password from the login page alone, never from
// what the host's environment holds for PostgreSQL's client library: the test
// runs once with PGPASSWORD (and PGUSER, PGPORT, PGDATABASE pointing
// elsewhere), once with a password file in HOME and once with a service file
// (PGSERVICE, PGSERVICEFILE), each holding the password of the role the
// test logs in as (see CMakeLists.txt). A login with an empty password, one
// that is a NUL byte, or a user cut short by a NUL is refused, through libpq
// and through PostgreSQL's ODBC driver, whose libpq would read the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "adodb/adodb.h"
#include "backends.h"
#include "catalogue.h"
#include "catalogue_versions.h"
#include "expected_pages.h"
#include "extension_double.h"
#include "odbc_session.h"
#include "postgres_session.h"
#include "weitere_anmeldung.h"

namespace qorn_test {
namespace {

using namespace std::string_literals;

// Where the test run's password comes from: the variable CMakeLists.txt sets.
std::string Fallback() {
  const char* mode = std::getenv("QORN_TEST_LOGIN_FALLBACK");
  return mode == nullptr ? "" : mode;
}

// The password every fallback of this run hands libpq: PGPASSWORD's own, or
// one written into the password file or the service file below.
std::string FallbackPassword() {
  const char* from_environment = std::getenv("PGPASSWORD");
  return from_environment != nullptr ? from_environment : "aus-der-datei-4711";
}

// Writes the password file or the service file the run names, readable by
// its owner only (libpq ignores a password file that others may read).
void WriteFallbackFile() {
  std::string path, text;
  if (Fallback() == "pgpass") {
    path = std::string(std::getenv("HOME")) + "/.pgpass";
    text = "*:*:*:*:" + FallbackPassword() + "\n";
  } else if (Fallback() == "pgservice") {
    path = std::getenv("PGSERVICEFILE");
    text = "[" + std::string(std::getenv("PGSERVICE")) + "]\npassword=" + FallbackPassword() + "\n";
  } else {
    return;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::trunc) << text;
  chmod(path.c_str(), 0600);
}

class LoginEnvironment : public testing::TestWithParam<Backend> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(Fallback().empty())
        << "run through ctest: QORN_TEST_LOGIN_FALLBACK names the fallback";
    WriteFallbackFile();
  }
  void TearDown() override { ExtensionDouble::Instance().GetPage("Kommando=Abmelden"); }

  static std::string LogIn(const Catalogue& db, const std::string& user,
                           const std::string& password) {
    return ExtensionDouble::Instance().PostPage(LoginBody(db.DataSource(), user, password));
  }
  static bool Served() {
    return ExtensionDouble::Instance().GetPage("Kommando=PlanetSuchenAuswaehlen&Nummer=100") !=
           pages::Page("Planet suchen");
  }
};

TEST_P(LoginEnvironment, ALoginWithoutItsWholePasswordIsRefusedWhateverTheEnvironmentHolds) {
  Catalogue db(GetParam());
  const FurtherLogin login(db, "umgebung_" + Fallback() + "_" + std::to_string(getpid()),
                           qorn_db::Access::ReadWrite, FallbackPassword());
  const std::string user = login.User();
  struct Case {
    std::string user, password, what;
  };
  const Case refused[] = {
      {user, "\0"s, "a password of one NUL byte"},
      {user, "\0"s + login.Password(), "a NUL before the password"},
      {user, "", "an empty password"},
      {user + "\0"s, "x", "a user cut short by a NUL"},
      {user + "\0"s, "", "a user cut short and no password"},
      {"", login.Password(), "no user (PGUSER would name one)"},
      {user, "falsch", "a wrong password"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(LogIn(db, c.user, c.password), pages::kToLoginPage) << c.what;
    EXPECT_FALSE(Served()) << c.what;
  }

  // The whole login goes through as typed, to the server of the names file,
  // not to PGHOST, PGPORT or PGDATABASE. Only a service in the environment
  // stops libpq's connects altogether: its file could change any of them.
  const bool service_refused = Fallback() == "pgservice" && GetParam() == Backend::Postgres;
  EXPECT_EQ(LogIn(db, user, login.Password()),
            service_refused ? pages::kToLoginPage : pages::kToStartPage);
  EXPECT_EQ(Served(), !service_refused);
}

// qornadmin copy opens the backends directly, past the connection setting.
TEST_P(LoginEnvironment, TheBackendsRefuseAnEmptyOrNulHoldingLoginThemselves) {
  Catalogue db(GetParam());
  std::string location = db.Location();
  const bool odbc = GetParam() == Backend::Odbc;
  if (odbc) location.erase(0, std::string("odbc:").size());
  adodb::Client client(qorn_schema::kCatalogueVersion);
  auto open = [&](const std::string& user, const std::string& password) -> std::string {
    try {
      if (odbc) adodb::detail::OpenOdbcSession(client.state(), location, user, password);
      else adodb::detail::OpenPostgresSession(client.state(), location, user, password);
      return "opened";
    } catch (const adodb::Error& e) {
      return e.what();
    }
  };
  for (const auto& [user, password] :
       {std::pair{db.User(), "\0"s}, std::pair{db.User(), ""s},
        std::pair{db.User() + "\0"s, db.Password()}, std::pair{""s, db.Password()}}) {
    EXPECT_EQ(open(user, password), adodb::detail::login_refused);
  }
}

INSTANTIATE_TEST_SUITE_P(ServerBackends, LoginEnvironment,
                         testing::Values(Backend::Postgres, Backend::Odbc), BackendParamName{});

}  // namespace
}  // namespace qorn_test
