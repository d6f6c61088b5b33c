// Two hosts on one session store (isapihost --session-store), as behind a
// balancer in browser scope, on a SQLite file and on a PostgreSQL database:
// a login on one host serves pages and saves on the other, a logout on the
// other ends it on the first, a restarted host keeps its sessions, and the
// store holds neither a password nor a user name nor an identifier in the
// clear. Without a store, a save on the host that does not know the login
// says it was not saved. A key file that is missing, of the wrong length, readable by others
// or another key than the store's keeps the host from starting, with a line
// that names the file.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "archive_host.h"
#include "catalogue.h"
#include "pgtest.h"
#include "site_map.h"

namespace load_test {
namespace {

using http_test::ScratchFolder;

const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";
const std::string kNotSaved = "<BIG>Eintrag konnte nicht gespeichert werden</BIG>";
constexpr const char* kPlanetPage = "Kommando=PlanetSuchenAuswaehlen&Nummer=1";

enum class Store { Sqlite, Postgres };

// The store's name where a failing case shows its parameter.
void PrintTo(Store where, std::ostream* out) {
  *out << (where == Store::Sqlite ? "a SQLite store" : "a PostgreSQL store");
}

std::string CookieOf(const Answer& login) {
  return login.set_cookie.substr(0, login.set_cookie.find(';'));
}

// A file the service alone reads, as the operator writes it.
std::string PrivateFile(const ScratchFolder& folder, const std::string& name,
                        const std::string& content) {
  const std::string path = folder.Write(name, content);
  chmod(path.c_str(), 0600);
  return path;
}

// A key made as the operator makes it.
std::string MadeKey(const ScratchFolder& folder, const std::string& name) {
  const std::string path = folder.path() + "/" + name;
  pid_t pid =
      http_test::SpawnProgram({QORNADMIN_PATH, "session-key", path}, {},
                              folder.path() + "/qornadmin.out", folder.path() + "/qornadmin.err");
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << http_test::ReadFile(folder.path() + "/qornadmin.err");
  return path;
}

// The store's location and the options that name it: a SQLite file of the
// test's folder, or a database of its own with a login role of its own on
// the test cluster.
class SessionStore {
 public:
  explicit SessionStore(Store kind) : kind_(kind) {
    key_ = MadeKey(folder_, "sitzungsschluessel");
    if (kind == Store::Sqlite) {
      file_ = folder_.path() + "/sitzungen.db";
      location_ = "sqlite:" + file_;
      return;
    }
    cluster_ = std::make_unique<pgtest::Cluster>(pgtest::Cluster::FromEnvironment());
    database_ = "qorn_sitzungen_" + std::to_string(getpid());
    password_ = "Ablage-" + std::to_string(getpid()) + "-geheim";
    cluster_->CreateLoginRole(database_, password_);
    cluster_->CreateDatabase(database_, database_);
    location_ = cluster_->Location(database_);
    login_ = PrivateFile(folder_, "ablage-login", database_ + "\n" + password_ + "\n");
  }
  ~SessionStore() {
    if (!cluster_) return;
    cluster_->DropDatabase(database_);
    cluster_->DropRole(database_);
  }

  // The options of a host on the store with KEY (the store's own key file by default).
  std::vector<std::string> Options(const std::string& key = {}) const {
    std::vector<std::string> options{"--login-scope", "browser",       "--session-store",
                                     location_,       "--session-key", key.empty() ? key_ : key};
    if (!login_.empty()) options.insert(options.end(), {"--session-store-login", login_});
    return options;
  }

  // Everything the store holds: the SQLite file's bytes with its log, or
  // every row of its tables as the server gives them.
  std::string Contents() const {
    if (kind_ == Store::Sqlite) {
      std::string bytes;
      for (const char* suffix : {"", "-wal"})
        if (std::filesystem::exists(file_ + suffix)) bytes += http_test::ReadFile(file_ + suffix);
      return bytes;
    }
    const char* keywords[] = {"dbname", "user", "password", nullptr};
    const char* values[] = {location_.c_str(), database_.c_str(), password_.c_str(), nullptr};
    pgtest::Connection connection(PQconnectdbParams(keywords, values, 1));
    pgtest::Result rows(PQexec(connection.get(),
                               "SELECT s::text FROM qorn_sitzungen s UNION ALL "
                               "SELECT k::text FROM qorn_sitzungsschluessel k"));
    std::string text;
    for (int r = 0; r < PQntuples(rows.get()); ++r) text += PQgetvalue(rows.get(), r, 0);
    return text;
  }

  const ScratchFolder& folder() const { return folder_; }
  const std::string& key() const { return key_; }

 private:
  Store kind_;
  ScratchFolder folder_;
  std::string key_, file_, location_, login_;
  std::unique_ptr<pgtest::Cluster> cluster_;
  std::string database_, password_;
};

class SessionsSharedByTwoHosts : public testing::TestWithParam<Store> {
 protected:
  static void SetUpTestSuite() {
    catalogue_ = new qorn_test::Catalogue(qorn_test::Backend::Sqlite, qorn_test::Content::Demo);
  }
  static void TearDownTestSuite() {
    delete catalogue_;
    catalogue_ = nullptr;
  }
  static qorn_test::Catalogue* catalogue_;
};
qorn_test::Catalogue* SessionsSharedByTwoHosts::catalogue_ = nullptr;

std::string PlanetAdd(const std::string& name) {
  return Encoded("PlanetHinzufuegenSpeichern", qorn_test::PlanetFields("", name, ""));
}

TEST_P(SessionsSharedByTwoHosts, ALoginOnOneServesTheOtherAndALogoutOnTheOtherEndsIt) {
  const SessionStore store(GetParam());
  ArchiveHost first(store.Options()), second(store.Options());

  const Answer login = Post(first.port(), LoginBody(*catalogue_));
  ASSERT_EQ(KindOf(login.body, ""), PageKind::ToStartPage);
  const std::string cookie = CookieOf(login);
  ASSERT_FALSE(cookie.empty());

  EXPECT_EQ(KindOf(Get(second.port(), kPlanetPage, cookie).body, "Planet suchen"),
            PageKind::WithContent);
  const std::string name = "Zweitwirt-" + std::to_string(static_cast<int>(GetParam()));
  EXPECT_NE(Post(second.port(), PlanetAdd(name), cookie).body.find(kSaved), std::string::npos);
  EXPECT_EQ(catalogue_->Count("SELECT COUNT(*) FROM planeten WHERE bezeichnung = $1", {name}), 1);
  EXPECT_EQ(KindOf(Get(first.port(), kPlanetPage, cookie).body, "Planet suchen"),
            PageKind::WithContent);

  EXPECT_EQ(KindOf(Get(second.port(), "Kommando=Abmelden", cookie).body, ""),
            PageKind::ToLoginPage);
  EXPECT_EQ(KindOf(Get(first.port(), kPlanetPage, cookie).body, "Planet suchen"),
            PageKind::LoggedOut);
  const Answer late_save = Post(first.port(), PlanetAdd(name + "-spaet"), cookie);
  EXPECT_NE(late_save.body.find(kNotSaved), std::string::npos) << late_save.body;
  EXPECT_EQ(
      catalogue_->Count("SELECT COUNT(*) FROM planeten WHERE bezeichnung = $1", {name + "-spaet"}),
      0);

  const std::string id = cookie.substr(cookie.find('=') + 1);
  for (ArchiveHost* host : {&first, &second})
    EXPECT_EQ(host->process().ErrorLog().find(id), std::string::npos);
}

TEST_P(SessionsSharedByTwoHosts, ARestartedHostKeepsItsSessions) {
  const SessionStore store(GetParam());
  auto host = std::make_unique<ArchiveHost>(store.Options());
  const std::string cookie = CookieOf(Post(host->port(), LoginBody(*catalogue_)));
  ASSERT_FALSE(cookie.empty());
  host.reset();
  host = std::make_unique<ArchiveHost>(store.Options());
  EXPECT_EQ(KindOf(Get(host->port(), kPlanetPage, cookie).body, "Planet suchen"),
            PageKind::WithContent);
}

TEST_P(SessionsSharedByTwoHosts, TheStoreHoldsNoPasswordUserOrIdentifierInTheClear) {
  const SessionStore store(GetParam());
  std::vector<std::string> cookies;
  {
    ArchiveHost host(store.Options());
    for (int i = 0; i < 3; ++i)
      cookies.push_back(CookieOf(Post(host.port(), LoginBody(*catalogue_))));
  }
  const std::string contents = store.Contents();
  // The three rows are there: each holds a sealed box of a few hundred bytes.
  ASSERT_GT(contents.size(), 3 * 200U);
  EXPECT_EQ(contents.find(catalogue_->Password()), std::string::npos);
  EXPECT_EQ(contents.find(catalogue_->User()), std::string::npos);
  EXPECT_EQ(contents.find("MSDAORA"), std::string::npos);
  for (const std::string& cookie : cookies) {
    ASSERT_FALSE(cookie.empty());
    EXPECT_EQ(contents.find(cookie.substr(cookie.find('=') + 1)), std::string::npos);
  }
}

// Without a store each host knows only its own logins: a save that lands on
// the other host says it was not saved, and stores nothing, rather than
// saying neither.
TEST(SessionsOfTwoHostsWithoutAStore, ASaveOnTheHostThatDoesNotKnowTheLoginSaysItWasNotSaved) {
  qorn_test::Catalogue catalogue(qorn_test::Backend::Sqlite, qorn_test::Content::Demo);
  ArchiveHost first({"--login-scope", "browser"}), second({"--login-scope", "browser"});
  const std::string cookie = CookieOf(Post(first.port(), LoginBody(catalogue)));
  ASSERT_FALSE(cookie.empty());
  const Answer save = Post(second.port(), PlanetAdd("Anderswirt"), cookie);
  EXPECT_NE(save.body.find(kNotSaved), std::string::npos) << save.body;
  EXPECT_EQ(catalogue.Count("SELECT COUNT(*) FROM planeten WHERE bezeichnung = 'Anderswirt'"), 0);
  EXPECT_NE(Post(first.port(), PlanetAdd("Anderswirt"), cookie).body.find(kSaved),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stores, SessionsSharedByTwoHosts,
                         testing::Values(Store::Sqlite, Store::Postgres),
                         [](const testing::TestParamInfo<Store>& param) {
                           return param.param == Store::Sqlite ? "Sqlite" : "Postgres";
                         });

// A host that cannot trust its key never serves: every case exits at start
// with one line naming the file, and the store's own key still opens it.
TEST(SessionKeyFile, AMissingWrongOrExposedKeyRefusesToStart) {
  qorn_test::Catalogue catalogue(qorn_test::Backend::Sqlite);
  const SessionStore store(Store::Sqlite);
  { ArchiveHost first_on_the_store(store.Options()); }

  const ScratchFolder& folder = store.folder();
  const std::string exposed = MadeKey(folder, "offen");
  chmod(exposed.c_str(), 0640);
  struct Case {
    std::string what, key, expected;
  };
  const std::vector<Case> cases = {
      {"missing", folder.path() + "/fehlt", "cannot be read"},
      {"too short", PrivateFile(folder, "kurz", std::string(31, 'k')), "holds no session key"},
      {"too long", PrivateFile(folder, "lang", std::string(33, 'k')), "holds no session key"},
      {"readable by the group", exposed, "may be read or changed by others"},
      {"another key than the store's", MadeKey(folder, "anderer"), "another session key"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{
        "--listen",      "127.0.0.1:0",
        "--extension",   "/qornarchiv/qornisapi.dll=" + http_test::RealExtensionPath(),
        "--datasources", NamesFile()};
    for (const std::string& option : store.Options(c.key)) arguments.push_back(option);
    std::string errors;
    EXPECT_NE(http_test::RunHostToEnd(arguments, errors), 0) << c.what;
    EXPECT_NE(errors.find(c.expected), std::string::npos) << c.what << ": " << errors;
    EXPECT_NE(errors.find(c.key), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(errors.find("listening on"), std::string::npos) << c.what << ": " << errors;
  }
  ArchiveHost again(store.Options());
}

// The settings of a store that cannot work are named by --check-config, as
// the service's start runs it, each with the setting it concerns.
TEST(SessionStoreSettings, TheCheckNamesEachSettingThatCannotWork) {
  const ScratchFolder folder;
  const std::string key = MadeKey(folder, "schluessel");
  const std::string one_line = PrivateFile(folder, "eine-zeile", "nur-ein-nutzer\n");
  const std::string login = PrivateFile(folder, "login", "ablage\nAblage-7\n");
  const std::string sqlite = "sqlite:" + folder.path() + "/sitzungen.db";
  const std::string postgres = "postgresql://%2Ftmp:5432/sitzungen";
  struct Case {
    std::string what;
    std::vector<std::string> options;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no key",
       {"--login-scope", "browser", "--session-store", sqlite},
       "QORN_SESSION_KEY_FILE must name the file of the session key"},
      {"process scope",
       {"--login-scope", "process", "--session-store", sqlite, "--session-key", key},
       "QORN_LOGIN_SCOPE must be browser"},
      {"a key without a store",
       {"--login-scope", "browser", "--session-key", key},
       "QORN_SESSION_KEY_FILE is for a session store"},
      {"no login for a server",
       {"--login-scope", "browser", "--session-store", postgres, "--session-key", key},
       "QORN_SESSION_STORE_LOGIN_FILE must name the file of the store's user and password"},
      {"a login for a file",
       {"--login-scope", "browser", "--session-store", sqlite, "--session-key", key,
        "--session-store-login", login},
       "a SQLite store takes no login"},
      {"a login of one line",
       {"--login-scope", "browser", "--session-store", postgres, "--session-key", key,
        "--session-store-login", one_line},
       "must hold the user on its first line and the password on its second"},
      {"an ODBC location",
       {"--login-scope", "browser", "--session-store", "odbc:DSN=qorn", "--session-key", key},
       "QORN_SESSION_STORE is refused"},
      {"no location",
       {"--login-scope", "browser", "--session-store", "/var/lib/qorn/sitzungen.db",
        "--session-key", key},
       "QORN_SESSION_STORE is refused"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{
        "--check-config", "--extension",
        "/qornarchiv/qornisapi.dll=" + http_test::RealExtensionPath()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::string errors;
    EXPECT_EQ(http_test::RunHostToEnd(arguments, errors), 1) << c.what << ": " << errors;
    EXPECT_NE(errors.find(c.expected), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(errors.find("Ablage-7"), std::string::npos) << c.what << ": " << errors;
  }
}

}  // namespace
}  // namespace load_test
