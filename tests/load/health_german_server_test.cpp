// A wrong login never makes the host look ill, whatever language the
// database server speaks: on a PostgreSQL server whose messages are German
// (lc_messages = de_DE.UTF-8), a wrong password, an unknown user and a role
// that may not log in leave /healthz at 200 and write no "data source ...
// fails" line; a data source whose database is missing still does both. The
// server is a cluster of the test's own, so the shared cluster keeps its
// settings. (Through PostgreSQL's ODBC driver: tests/db/adodb_odbc_test.)
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "archive_host.h"
#include "catalogue.h"
#include "pgtest.h"

namespace load_test {
namespace {

using qorn_test::Backend;

// The server's answer to a wrong password, as libpq shows it.
std::string WrongPasswordMessage(const pgtest::Cluster& cluster) {
  const char* keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
  const char* values[] = {cluster.socket_dir().c_str(),
                          cluster.port().c_str(),
                          cluster.superuser().c_str(),
                          "falsch",
                          "postgres",
                          nullptr};
  pgtest::Connection c(PQconnectdbParams(keywords, values, 0));
  return PQerrorMessage(c.get());
}

std::string Login(const std::string& data_source, const std::string& user,
                  const std::string& password) {
  return Encoded("Anmelden",
                 {{"Servername", data_source}, {"Nutzer", user}, {"Passwort", password}});
}

TEST(HealthOnAGermanServer, AWrongLoginLeavesTheHostHealthyAndAMissingDatabaseDoesNot) {
  http_test::ScratchFolder folder;
  // Searchable, so that the server's own user reaches the cluster folder inside.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const std::string cluster_dir = folder.path() + "/cluster";
  pgtest::OwnCluster server(cluster_dir);
  server.cluster().UseMessageLocale("de_DE.UTF-8");
  ASSERT_NE(WrongPasswordMessage(server.cluster()).find("Passwort-Authentifizierung"),
            std::string::npos)
      << WrongPasswordMessage(server.cluster());
  server.cluster().RunAsSuperuser("CREATE ROLE gesperrt NOLOGIN PASSWORD 'gesperrt-4711'");
  const std::unique_ptr<qorn_test::Catalogue> direct = CatalogueOn(cluster_dir, Backend::Postgres);
  std::ofstream(NamesFile(), std::ios::app)
      << "fehlt = " << server.cluster().Location("nirgends") << "\n";
  ArchiveHost host;
  const std::string health = "GET /healthz HTTP/1.0\r\n\r\n";
  const std::string healthy = "serving\n/qornarchiv/qornisapi.dll: the database answered\n";

  ASSERT_EQ(KindOf(Post(host.port(), LoginBody(*direct)).body, ""), PageKind::ToStartPage);
  ASSERT_EQ(Send(host.port(), health).body, healthy);

  const struct {
    std::string user, password, what;
  } refused[] = {
      {direct->User(), "falsch", "a wrong password"},  // 28P01
      {"niemand", "falsch", "an unknown user"},        // 28P01 too: the server does not say which
      {"gesperrt", "gesperrt-4711", "a role without LOGIN"},  // 28000
  };
  for (const auto& r : refused) {
    EXPECT_EQ(KindOf(Post(host.port(), Login(direct->DataSource(), r.user, r.password)).body, ""),
              PageKind::ToLoginPage)
        << r.what;
    const Answer answer = Send(host.port(), health);
    EXPECT_EQ(answer.status, 200) << r.what;
    EXPECT_EQ(answer.body, healthy) << r.what;
  }
  EXPECT_EQ(host.process().ErrorLog().find(" fails"), std::string::npos)
      << host.process().ErrorLog();

  // A fault of the data source itself still shows: its database is missing (3D000).
  EXPECT_EQ(KindOf(Post(host.port(), Login("fehlt", direct->User(), direct->Password())).body, ""),
            PageKind::ToLoginPage);
  const Answer answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 503);
  const std::string errors = host.process().ErrorLog();
  EXPECT_NE(errors.find(
                "qornisapi: data source fehlt fails: the PostgreSQL server refused the connection: "
                "SQLSTATE 3D000"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find(direct->Password()), std::string::npos);
}

}  // namespace
}  // namespace load_test
