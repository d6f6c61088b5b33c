// The host's health page with the real extension: before any login, after a
// login that reached the catalogue, after one whose catalogue does not answer
// (503, and one line on the error stream however often it is tried), and
// after a statement on the good catalogue ran again.
#include <gtest/gtest.h>

#include <string>

#include "archive_host.h"
#include "catalogue.h"
#include "host_process.h"
#include "raw_client.h"

namespace load_test {
namespace {

std::string LoginTo(const std::string& data_source, const qorn_test::Catalogue& catalogue) {
  return Encoded("Anmelden",
                 {{"Servername", data_source}, {"Nutzer", catalogue.User()}, {"Passwort", catalogue.Password()}});
}

int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST(Health, SaysWhetherTheHostServesAndWhetherTheLastDatabaseContactWorked) {
  qorn_test::Catalogue catalogue(qorn_test::Backend::Sqlite);
  http_test::ScratchFolder folder;
  folder.Write("kaputt.db", std::string(4096, 'x'));  // a file that is no database
  const std::string names = folder.Write(
      "datenquellen", "gut = " + catalogue.Location() + "\nkaputt = sqlite:" + folder.path() + "/kaputt.db\n");
  http_test::HostProcess host(
      {"--extension", "/qornarchiv/qornisapi.dll=" + http_test::RealExtensionPath(), "--datasources", names});
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string line = "/qornarchiv/qornisapi.dll: ";

  Answer answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.whole);
  EXPECT_EQ(answer.body, "serving\n" + line + "no database contact yet\n");

  ASSERT_EQ(KindOf(Post(host.port(), LoginTo("gut", catalogue)).body, ""), PageKind::ToStartPage);
  answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "serving\n" + line + "the database answered\n");

  Post(host.port(), LoginTo("kaputt", catalogue));
  Post(host.port(), LoginTo("kaputt", catalogue));
  answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.body, "serving\n" + line + "the database did not answer\n");
  const std::string errors = host.ErrorLog();
  EXPECT_EQ(Count(errors, "qornisapi: data source kaputt fails: "), 1) << errors;
  EXPECT_EQ(errors.find(catalogue.Password()), std::string::npos);
  EXPECT_EQ(errors.find(folder.path()), std::string::npos) << "the line names no location";

  // The login takes the pooled connection again; the search's statement is
  // the contact that shows the database answers.
  ASSERT_EQ(KindOf(Post(host.port(), LoginTo("gut", catalogue)).body, ""), PageKind::ToStartPage);
  ASSERT_EQ(KindOf(Call(host.port(), "POST", "PlanetSuchen", {{"Suchparameter", "x"}}).body, "Planet suchen"),
            PageKind::WithContent);
  answer = Send(host.port(), health);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "serving\n" + line + "the database answered\n");

  const std::string head = http_test::Exchange(host.port(), "HEAD /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(http_test::StatusOf(head), 200);
  EXPECT_EQ(http_test::BodyOf(head), "");
  EXPECT_EQ(http_test::StatusOf(http_test::Exchange(host.port(), "POST /healthz HTTP/1.0\r\n\r\n")), 405);
}

TEST(Health, AHostWithoutAnExtensionThatReportsSaysOnlyThatItServes) {
  http_test::ScratchFolder folder;
  http_test::HostProcess host({"--site", http_test::MakeTestSite(folder)});
  const Answer answer = Send(host.port(), "GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "serving\n");
}

}  // namespace
}  // namespace load_test
