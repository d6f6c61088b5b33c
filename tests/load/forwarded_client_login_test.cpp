// Failed logins behind a trusted proxy (127.0.0.2, as nginx on the machine):
// a client the proxy forwards without a plain address is an unknown client,
// counted like any other address (all unknown clients together as one), never
// the proxy itself, whose loopback address is not counted.
#include <gtest/gtest.h>

#include "archive_host.h"
#include "catalogue.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;
using qorn_test::Content;

constexpr const char* kProxy = "127.0.0.2";
constexpr int kFailureLimit = 3;

TEST(ForwardedClientLogin, AClientForwardedWithoutAPlainAddressIsCountedAsAnUnknownClient) {
  Catalogue db(Backend::Sqlite, Content::Demo);
  const std::string right = LoginBody(db);
  const std::string wrong = Encoded(
      "Anmelden", {{"Servername", db.DataSource()}, {"Nutzer", db.User()}, {"Passwort", "falsch"}});
  for (const std::string entry :
       {"[203.0.113.5]", "203.0.113.5:1234", "203.0.113.005", "garbage"}) {
    SCOPED_TRACE(entry);
    http_test::HostProcess host(
        {"--extension", "/qornarchiv/qornisapi.dll=" + http_test::RealExtensionPath(),
         "--datasources", NamesFile(), "--trusted-proxy", kProxy},
        {{"QORN_LOGIN_FAILURE_LIMIT", std::to_string(kFailureLimit)}});
    // The login form's post as the proxy passes it on for the client FORWARDED_FOR (none: the
    // proxy's own).
    auto log_in = [&](const std::string& body, const std::string& forwarded_for) {
      const std::string header =
          forwarded_for.empty() ? "" : "X-Forwarded-For: " + forwarded_for + "\r\n";
      return KindOf(Send(host.port(),
                         "POST /qornarchiv/qornisapi.dll HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header +
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                         kProxy)
                        .body,
                    "");
    };
    for (int n = 0; n < kFailureLimit; ++n) EXPECT_EQ(log_in(wrong, entry), PageKind::ToLoginPage);
    // Blocked now, with the right password too, and so is every other unknown client.
    EXPECT_EQ(log_in(right, entry), PageKind::ToLoginPage);
    EXPECT_EQ(log_in(right, "203.0.113.6:80"), PageKind::ToLoginPage);
    // A client with an address, and the proxy itself, are not.
    EXPECT_EQ(log_in(right, "203.0.113.7"), PageKind::ToStartPage);
    EXPECT_EQ(log_in(right, ""), PageKind::ToStartPage);
    ASSERT_EQ(host.Stop(), 0);
    EXPECT_NE(host.AccessLog().find("unknown - - ["), std::string::npos) << host.AccessLog();
  }
}

}  // namespace
}  // namespace load_test
