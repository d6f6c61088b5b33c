// PostgreSQL locations: the keywords a connect hands libpq (every one that
// decides the server or the login given explicitly), the environment
// variables that refuse a connect, and the SQLSTATE read from a failed
// connect's message.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "adodb/adodb.h"
#include "postgres_location.h"

namespace adodb::detail {
namespace {

// Connect settings are built from a URI, a user and a password and then inspected without
// contacting a server. KeywordsOf turns the keyword and value arrays into a map, which the first
// test compares whole, so a surplus keyword fails it as much as a missing one. The environment
// test relies on the constructor itself throwing. SqlstateOfConnectMessage is checked separately,
// on sample messages.
std::map<std::string, std::string> KeywordsOf(const PostgresConnectKeywords& k) {
  std::map<std::string, std::string> out;
  // The two arrays run in parallel and a null keyword ends them; the value at an index belongs to
  // the keyword at the same index.
  for (std::size_t i = 0; k.keywords()[i] != nullptr; ++i) {
    EXPECT_FALSE(out.count(k.keywords()[i])) << "given twice: " << k.keywords()[i];
    // A duplicate is reported above without ending the test, and the later value then replaces the
    // earlier one.
    out[k.keywords()[i]] = k.values()[i];
  }
  return out;
}

TEST(PostgresLocation, GivesTheServerTheDatabaseAndTheLoginExplicitly) {
  // %2F decodes to a slash, so the host becomes a directory, which libpq takes as the place of a
  // Unix socket. The URI names no port, yet 5432 is expected explicitly, so PGPORT cannot decide
  // it.
  const PostgresConnectKeywords k("postgresql://%2Fvar%2Frun%2Fpostgresql/qorn?sslmode=require",
                                  "leser", "geheim");
  // The passfile path lies beneath /dev/null, which is no directory, so no password file can be
  // found there.
  const std::map<std::string, std::string> expected = {
      {"host", "/var/run/postgresql"},
      {"port", "5432"},
      {"dbname", "qorn"},
      {"sslmode", "require"},
      {"user", "leser"},
      {"password", "geheim"},
      {"passfile", "/dev/null/no-password-file"},
      {"client_encoding", "UTF8"},
  };
  EXPECT_EQ(KeywordsOf(k), expected);
  EXPECT_EQ(
      KeywordsOf(PostgresConnectKeywords("postgres://[::1]:5433/katalog", "u", "p")).at("port"),
      "5433");
  // Several hosts stay together in one comma-separated value, in the URI's order.
  EXPECT_EQ(KeywordsOf(PostgresConnectKeywords("postgresql://a:1,b:2/k", "u", "p")).at("host"),
            "a,b");
}

TEST(PostgresLocation, RefusesAConnectWhileTheEnvironmentNamesAServiceOrAHostAddress) {
  for (const char* variable : {"PGSERVICE", "PGHOSTADDR"}) {
    setenv(variable, "192.0.2.7", 1);
    try {
      PostgresConnectKeywords("postgresql://db.example/qorn", "u", "p");
      ADD_FAILURE() << variable << " did not refuse the connect";
    } catch (const adodb::Error& e) {
      // Requiring the variable's name in the message tells this refusal from another adodb::Error.
      EXPECT_NE(std::string(e.what()).find(variable), std::string::npos) << e.what();
    }
    // Cleared before the next round, so that PGHOSTADDR is tested without PGSERVICE still set.
    unsetenv(variable);
  }
  // The same URI is accepted once both variables are gone, so the refusals came from the
  // environment.
  EXPECT_NO_THROW(PostgresConnectKeywords("postgresql://db.example/qorn", "u", "p"));
}

TEST(PostgresLocation, ReadsTheSqlstateOfAFailedConnectNeverItsWords) {
  struct Case {
    const char* message;
    const char* state;
  };
  // A state is five digits or capital letters, which is why "28p01" yields nothing and the
  // capitals of "CERTIFICATE VERIFY FAILED" are not mistaken for one. An empty expected state
  // means that none was found.
  const Case cases[] = {
      {"connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL:  28P01\n", "28P01"},
      {"Verbindung zum Server auf Socket »/tmp/x/.s.PGSQL.5432« fehlgeschlagen: FATAL:  28000\n",
       "28000"},
      {"connection to server at \"db\" (192.0.2.7), port 5432 failed: FATAL:  3D000\n", "3D000"},
      // Several hosts tried: the last line is the last attempt's.
      {"connection to server at \"a\", port 1 failed: Connection refused\n"
       "\tIs the server running on that host and accepting TCP/IP connections?\n"
       "connection to server at \"b\", port 2 failed: FATAL:  57P03\n",
       "57P03"},
      // libpq's own faults carry none.
      {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
       "\tIs the server running on that host and accepting TCP/IP connections?\n",
       ""},
      {"connection to server at \"db\" (192.0.2.7), port 5432 failed: timeout expired\n", ""},
      {"SSL error:  CERTIFICATE VERIFY FAILED\n", ""},
      {"FATAL:  28p01\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SqlstateOfConnectMessage(c.message), c.state) << c.message;
}

}  // namespace
}  // namespace adodb::detail
