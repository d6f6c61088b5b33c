// db/postgres-setup against the test PostgreSQL cluster: the database and
// role it creates, the login through the database client with the password
// given on standard input, the rights of the role, and that it refuses to
// touch what exists and drops again what it made when it fails half-way.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "adodb/adodb.h"
#include "catalogue_tools.h"
#include "catalogue_versions.h"
#include "pgtest.h"

namespace {

// The client these tests open their connections through.
adodb::Client& TestClient() {
  // Built on the first call and kept until the process ends, so all connections here share one
  // client that expects the current schema version.
  static adodb::Client client(qorn_schema::kCatalogueVersion);
  return client;
}

namespace fs = std::filesystem;

// The schema version this build makes and upgrades to.
const std::string kCurrent = std::to_string(qorn_schema::kCatalogueVersion);

// A row of the change history as a save writes it: the login roles may add
// one, and none may change or remove it.
constexpr const char* kHistoryRow =
    "insert into aenderungen (zeit, nutzer, art, nummer, spalte, alt, neu) "
    "values ('2026-12-01 10:00:00', 'x', 'personen', 1, 'vorname', NULL, 'Erster')";

// Each test gets a scratch directory and database and role names of its own, runs the script as a
// child process, and then checks the cluster from outside: through libpq as superuser with Scalar,
// or through the database client with the new login.
class PostgresSetup : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "postgres-setup-test-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so the pattern has to be a writable
    // string; dir_ is set from it only after success.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The process number keeps parallel runs on one cluster apart, the counter the tests within a
    // process: the third test of process 4711 gets names such as demo_4711_3.
    suffix_ = std::to_string(::getpid()) + "_" + std::to_string(++counter_);
  }
  void TearDown() override {
    // Databases go before roles, because PostgreSQL does not drop a role that still owns a
    // database or holds rights in one. The lists also contain names that a test reserved but whose
    // creation was refused.
    for (const std::string& database : databases_) cluster_.DropDatabase(database);
    for (const std::string& role : roles_) cluster_.DropRole(role);
    fs::remove_all(dir_);
  }

  // A database and a role name of this test's own, dropped afterwards.
  std::string NewDatabase(const std::string& stem) {
    // The name is noted for TearDown before anything is created, so a test that stops at a failed
    // ASSERT still gets its database dropped.
    return databases_.emplace_back(stem + "_" + suffix_);
  }
  std::string NewRole(const std::string& stem) { return roles_.emplace_back(stem + "_" + suffix_); }

  // Runs the script with the connection settings in libpq's environment variables. The input is
  // the standard input holding the new role's password; without an admin the script connects as
  // the cluster's superuser, and admin_password is then ignored.
  qorn_test::ToolRun Setup(const std::vector<std::string>& args, const std::string& input,
                           const std::string& admin = "", const std::string& admin_password = "") {
    return qorn_test::RunTool(
        POSTGRES_SETUP_PATH, args, input, dir_,
        {{"PGHOST", cluster_.socket_dir()},
         {"PGPORT", cluster_.port()},
         {"PGUSER", admin.empty() ? cluster_.superuser() : admin},
         {"PGPASSWORD", admin.empty() ? cluster_.superpassword() : admin_password},
         {"QORNADMIN", QORNADMIN_PATH}});
  }

  // The upgrade as README gives it: qornadmin's script through psql, as the
  // catalogue's owner (here the superuser).
  qorn_test::ToolRun Upgrade(const std::string& database) {
    // The word after the script text becomes $0 and the database $1. The exit code is that of
    // psql, the last command of the pipe; ON_ERROR_STOP makes it fail at the first error, and the
    // single transaction then undoes what went before. -X keeps a personal psqlrc out of it.
    return qorn_test::RunTool("/bin/sh",
                              {"-c",
                               "\"$QORNADMIN\" upgrade --postgresql | "
                               "psql -X -q --single-transaction -v ON_ERROR_STOP=1 -d \"$1\"",
                               "upgrade", database},
                              "", dir_,
                              {{"PGHOST", cluster_.socket_dir()},
                               {"PGPORT", cluster_.port()},
                               {"PGUSER", cluster_.superuser()},
                               {"PGPASSWORD", cluster_.superpassword()},
                               {"QORNADMIN", QORNADMIN_PATH}});
  }

  // The first column of the first row, as superuser; "" for no row.
  std::string Scalar(const std::string& database, const std::string& sql) {
    // libpq reads the two arrays in parallel up to the null pointer, so an added keyword needs its
    // value at the same position.
    const char* keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {
        cluster_.socket_dir().c_str(),    cluster_.port().c_str(), cluster_.superuser().c_str(),
        cluster_.superpassword().c_str(), database.c_str(),        nullptr};
    pgtest::Connection connection(PQconnectdbParams(keywords, values, 0));
    // Failures come back as text in brackets, so that a comparison with the expected value fails
    // and shows which step went wrong.
    if (PQstatus(connection.get()) != CONNECTION_OK) return "(no connection)";
    pgtest::Result result(PQexec(connection.get(), sql.c_str()));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return "(failed)";
    // An SQL NULL also gives "", as PQgetvalue returns an empty string for it. The text is copied
    // into the returned string before the result that owns it goes away.
    return PQntuples(result.get()) ? PQgetvalue(result.get(), 0, 0) : "";
  }

  // A names file listing `database` as data source "qorn".
  void ListAsQorn(const std::string& database) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the variable names it. The variable holds for the whole process: a test has to call
    // this before its first login, or it would look in the file of an earlier test.
    const fs::path names = dir_ / "datenquellen";
    std::ofstream(names) << "qorn = " << cluster_.Location(database) << "\n";
    ::setenv("QORN_DATASOURCES", names.c_str(), 1);
  }
  // The connection string in the form the site's settings have. The backend follows from the entry
  // for qorn in the names file, not from the provider named here. The password goes in as it is,
  // without quotes.
  static std::string Setting(const std::string& user, const std::string& password) {
    return "Provider=MSDAORA.1;Data Source=qorn; User ID=" + user + "; Password=" + password + "; ";
  }

  pgtest::Cluster cluster_ = pgtest::Cluster::FromEnvironment();
  fs::path dir_;

 private:
  // Shared by all tests of the process and never reset, since gtest makes a new fixture object for
  // each test.
  static inline int counter_ = 0;
  std::string suffix_;
  std::vector<std::string> databases_;
  std::vector<std::string> roles_;
};

TEST_F(PostgresSetup, CreatesTheDemoCatalogueAndALoginWithThePasswordFromStandardInput) {
  const std::string database = NewDatabase("demo"), role = NewRole("leser");
  // The password has spaces and an apostrophe, so it also checks the quoting on its way through
  // shell and SQL.
  const auto run = Setup({"--demo", database, role}, "Sternen Staub 7'\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The password must not show up in what the script prints, neither in its normal output nor
  // among its errors.
  EXPECT_EQ(run.out.find("Sternen"), std::string::npos);
  EXPECT_EQ(run.err.find("Sternen"), std::string::npos);

  // Collation C sorts by byte value, whatever the locale of the machine, and UTF8 is the encoding
  // the catalogue's texts are stored in.
  EXPECT_EQ(Scalar("postgres",
                   "SELECT datcollate || ' ' || pg_encoding_to_char(encoding) FROM pg_database"
                   " WHERE datname = '" +
                       database + "'"),
            "C UTF8");
  // The first 14 characters are just the length of the prefix "SCRAM-SHA-256$", which shows that
  // the server keeps a SCRAM verifier rather than the password or an MD5 hash.
  EXPECT_EQ(Scalar("postgres",
                   "SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = '" + role + "'"),
            "SCRAM-SHA-256$");
  // An umlaut from the demo rows, read back as UTF-8, shows that the texts were loaded in the
  // right encoding.
  EXPECT_EQ(Scalar(database, "SELECT bezeichnung FROM planeten WHERE planet_id = 6"),
            "M\xC3\xA4renfeld");
  EXPECT_EQ(Scalar(database, "SELECT name FROM personen WHERE person_no = 100"), "Dummy");
  EXPECT_EQ(Scalar(database, "SELECT version FROM schemaversion"), kCurrent)
      << "a new catalogue records its version";

  ListAsQorn(database);
  adodb::Connection connection;
  ASSERT_NO_THROW(connection.Open(TestClient(), Setting(role, "Sternen Staub 7'")));
  adodb::Recordset persons;
  // The sentinel, number 100, is left out, so that the count is of demo persons alone.
  persons.Open("select count(*) Anzahl from personen where person_no <> ?",
               {adodb::Value::Integer(100)}, connection);
  EXPECT_GT(persons.Field("Anzahl").AsInteger(), 30);
  persons.Close();
  connection.Close();
  // The same password without its final apostrophe has to fail: this shows that the apostrophe
  // became part of the password, and that the cluster checks passwords at all.
  adodb::Connection refused;
  EXPECT_THROW(refused.Open(TestClient(), Setting(role, "Sternen Staub 7")), adodb::Error);
}

TEST_F(PostgresSetup, GivesTheRoleTheRightsOfTheSiteAndNoMore) {
  const std::string database = NewDatabase("rechte"), role = NewRole("schreiber");
  ASSERT_EQ(Setup({database, role}, "geheim\n").exit_code, 0);
  // The one person left is the sentinel, which the rows inserted below refer to as number 100.
  EXPECT_EQ(Scalar(database, "SELECT count(*) FROM personen"), "1") << "no demo without --demo";
  ListAsQorn(database);
  // Opens a new connection per statement, so a failed one cannot disturb the next. Opening stands
  // outside the try: a failed login ends the test with an exception and is not mistaken for a
  // refused statement.
  auto runs = [&](const char* statement) {
    adodb::Connection connection;
    connection.Open(TestClient(), Setting(role, "geheim"));
    try {
      connection.Execute(statement, {});
      return true;
    } catch (const adodb::Error&) {
      return false;
    }
  };
  // The statements build on each other: person 1 goes in before the rows of geschwister and
  // ehepartner that name it and before its own update.
  for (const char* allowed : {"insert into planeten (planet_id, bezeichnung) values (1, 'Neu')",
                              "insert into personen (person_no, name) values (1, 'Neu')",
                              "insert into geschwister (person_no, brusch) values (1, 100)",
                              "insert into ehepartner (person_no, partner) values (1, 100)",
                              "update personen set vorname = 'Erster' where person_no = 1",
                              "delete from ehepartner", "delete from geschwister", kHistoryRow})
    EXPECT_TRUE(runs(allowed)) << allowed;
  // Any adodb::Error counts as a refusal, so a statement added here should be correct SQL that
  // fails for want of the right alone.
  for (const char* refused :
       {"insert into rassen (rasse_id, bezeichnung) values (1, 'Neu')",
        "insert into klassen (klasse_id) values (1)", "update raumschiffe set status = 'x'",
        "delete from rassen", "create table fremd (x integer)", "update aenderungen set neu = 'x'",
        "delete from aenderungen"})
    EXPECT_FALSE(runs(refused)) << refused;
}

// Further login roles on a catalogue made before: each logs in with its own
// password, writes what its kind may and nothing else, is no superuser and
// owns no table.
TEST_F(PostgresSetup, AddsFurtherReadOnlyAndWritingRolesWithOnlyTheirRights) {
  const std::string database = NewDatabase("weitere"), first = NewRole("erste");
  // The first role comes with the catalogue; the two further ones are added to it below, so three
  // logins exist side by side.
  ASSERT_EQ(Setup({"--demo", database, first}, "erstes\n").exit_code, 0);
  const std::string reader = NewRole("leserin"), writer = NewRole("schreiberin");
  const auto added_reader = Setup({"--add-role", "--read-only", database, reader}, "lesen 1\n");
  ASSERT_EQ(added_reader.exit_code, 0) << added_reader.err;
  // The message names the kind of role, which tells the operator whether --read-only was taken
  // into account.
  EXPECT_NE(added_reader.out.find("read-only login role " + reader), std::string::npos)
      << added_reader.out;
  const auto added_writer = Setup({"--add-role", database, writer}, "schreiben 2\n");
  ASSERT_EQ(added_writer.exit_code, 0) << added_writer.err;
  EXPECT_NE(added_writer.out.find("writing login role " + writer), std::string::npos)
      << added_writer.out;

  ListAsQorn(database);
  // As in the test before, but with the role and its password as parameters, because every
  // statement is tried by both roles.
  auto runs = [&](const std::string& role, const std::string& password, const char* statement) {
    adodb::Connection connection;
    connection.Open(TestClient(), Setting(role, password));
    try {
      connection.Execute(statement, {});
      return true;
    } catch (const adodb::Error&) {
      return false;
    }
  };
  // One statement with the outcome expected for each role. PostgreSQL checks the right even when
  // no row matches, so a delete is refused to the reader whether or not person 3 has siblings.
  struct Case {
    const char* statement;
    bool reader_may, writer_may;
  } cases[] = {
      {"select count(*) from raumschiffe", true, true},
      {"update personen set vorname = 'Neu' where person_no = 1", false, true},
      {"insert into ehepartner (person_no, partner) values (3, 100)", false, true},
      {"delete from geschwister where person_no = 3", false, true},
      {"update planeten set monde = 3 where planet_id = 1", false, true},
      {"update rassen set typ = 'x'", false, false},
      {"create table fremd (x integer)", false, false},
      {"select count(*) from aenderungen", true, true},
      {kHistoryRow, false, true},
      {"update aenderungen set neu = 'x'", false, false},
      {"delete from aenderungen", false, false},
  };
  // The reader goes first: what it is refused is still left for the writer to do.
  for (const Case& c : cases) {
    EXPECT_EQ(runs(reader, "lesen 1", c.statement), c.reader_may) << "read-only: " << c.statement;
    EXPECT_EQ(runs(writer, "schreiben 2", c.statement), c.writer_may) << "writing: " << c.statement;
  }
  for (const std::string& role : {reader, writer}) {
    // Roles belong to the whole cluster, so any database can answer this. The three flags are
    // joined as text, and "falsefalsefalse" means neither superuser nor the right to create
    // databases or roles.
    EXPECT_EQ(Scalar("postgres",
                     "SELECT rolsuper::text || rolcreatedb::text || rolcreaterole::text"
                     " FROM pg_roles WHERE rolname = '" +
                         role + "'"),
              "falsefalsefalse")
        << role;
    // pg_tables lists the tables of the connected database alone, so this has to be asked in the
    // catalogue itself. An owner could change or drop its tables whatever had been granted.
    EXPECT_EQ(Scalar(database, "SELECT count(*) FROM pg_tables WHERE tableowner = '" + role + "'"),
              "0")
        << role;
  }
  // Adding roles must not reset the password or the login of the role made with the catalogue.
  adodb::Connection first_login;
  EXPECT_NO_THROW(first_login.Open(TestClient(), Setting(first, "erstes")))
      << "the first role is untouched";
}

TEST_F(PostgresSetup, AddsARoleOnlyToAnExistingCatalogue) {
  // NewDatabase just reserves a name, so this database does not exist.
  const std::string missing = NewDatabase("fehlt"), role = NewRole("ohne");
  const auto run = Setup({"--add-role", missing, role}, "geheim\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
  // The refusal has to leave no role behind, which also keeps the name free for the attempt on the
  // bare database below.
  EXPECT_EQ(Scalar("postgres", "SELECT count(*) FROM pg_roles WHERE rolname = '" + role + "'"),
            "0");
  const auto with_demo = Setup({"--add-role", "--demo", missing, role}, "geheim\n");
  // Exit code 2 stands for wrong use of the options, 1 for a run that was refused or failed.
  EXPECT_EQ(with_demo.exit_code, 2);
  EXPECT_NE(with_demo.err.find("--demo goes with a new catalogue"), std::string::npos)
      << with_demo.err;

  // A database without the catalogue's tables: the grants fail, the new role is dropped again.
  const std::string bare = NewDatabase("leer");
  // Made directly on the cluster and left empty: the database is found, but there is nothing in it
  // to grant rights on.
  cluster_.RunAsSuperuser("CREATE DATABASE " + bare);
  const auto on_bare = Setup({"--add-role", bare, role}, "geheim\n");
  EXPECT_EQ(on_bare.exit_code, 1);
  EXPECT_NE(on_bare.err.find("failed"), std::string::npos) << on_bare.err;
  EXPECT_EQ(Scalar("postgres", "SELECT count(*) FROM pg_roles WHERE rolname = '" + role + "'"),
            "0");
}

// A catalogue of the previous version has no table schemaversion.
TEST_F(PostgresSetup, TheUpgradeScriptBringsAnOlderCatalogueForwardAndRefusesANewerOne) {
  const std::string database = NewDatabase("alt"), role = NewRole("alt");
  ASSERT_EQ(Setup({"--demo", database, role}, "alt\n").exit_code, 0);
  // Without this table the catalogue looks like one from before versions were recorded, while the
  // role and its other rights remain.
  cluster_.RunAsSuperuser("DROP TABLE schemaversion", database);
  // Taken before the upgrade, to show afterwards that no person was lost or loaded twice.
  const std::string persons = Scalar(database, "SELECT count(*) FROM personen");

  const auto run = Upgrade(database);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Row count and version in one text: "1 " and the current version means a single row. The same
  // check after the second upgrade would show a row added again.
  EXPECT_EQ(Scalar(database, "SELECT count(*) || ' ' || max(version) FROM schemaversion"),
            "1 " + kCurrent);
  EXPECT_EQ(Scalar(database, "SELECT count(*) FROM personen"), persons);
  ASSERT_EQ(Upgrade(database).exit_code, 0) << "a current catalogue is left as it is";
  EXPECT_EQ(Scalar(database, "SELECT count(*) || ' ' || max(version) FROM schemaversion"),
            "1 " + kCurrent);
  ListAsQorn(database);
  // Dropping the table took the role's right to it along, so the upgrade has to grant it anew and
  // not just create the table.
  EXPECT_NO_THROW(adodb::Connection().Open(TestClient(), Setting(role, "alt")))
      << "the login role reads the version";

  // A version far above any this build knows stands for a catalogue upgraded by a later one.
  cluster_.RunAsSuperuser("UPDATE schemaversion SET version = 999", database);
  const auto newer = Upgrade(database);
  EXPECT_NE(newer.exit_code, 0);
  EXPECT_NE(newer.err.find("newer than " + kCurrent), std::string::npos) << newer.err;
  // The refusal must not lower the recorded version, or an older program would take the catalogue
  // for its own.
  EXPECT_EQ(Scalar(database, "SELECT version FROM schemaversion"), "999");
}

// A catalogue of version 2 has no history: the upgrade adds it and gives
// its login roles their rights to it, the writing ones to add rows, the
// read-only ones to read them. A role added to such a catalogue before the
// upgrade gets the rights to the other tables all the same.
TEST_F(PostgresSetup, TheUpgradeGivesTheHistoryToTheRolesTheCatalogueHasAlready) {
  const std::string database = NewDatabase("verlauf"), writer = NewRole("schreibt");
  ASSERT_EQ(Setup({database, writer}, "schreibt\n").exit_code, 0);
  // Turns the new catalogue back into one of version 2. The writer keeps its rights to the
  // remaining tables, by which the upgrade has to recognise it.
  cluster_.RunAsSuperuser("DROP TABLE aenderungen; UPDATE schemaversion SET version = 2", database);
  // This role is added while the history table is missing, so --add-role has to cope without it,
  // and its right to the history can come from the upgrade alone.
  const std::string reader = NewRole("liest");
  const auto added = Setup({"--add-role", "--read-only", database, reader}, "liest\n");
  ASSERT_EQ(added.exit_code, 0) << added.err;

  const auto run = Upgrade(database);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Scalar(database, "SELECT version FROM schemaversion"), kCurrent);
  // Asks the server for the right itself instead of trying a statement, so nothing is written; the
  // cast gives the word true or false.
  const auto may = [&](const std::string& role, const char* right) {
    return Scalar(database, "SELECT has_table_privilege('" + role + "', 'aenderungen', '" + right +
                                "')::text");
  };
  // Four answers joined in the order INSERT, SELECT, UPDATE, DELETE: the writer may add and read
  // rows, but not change or remove them.
  EXPECT_EQ(
      may(writer, "INSERT") + may(writer, "SELECT") + may(writer, "UPDATE") + may(writer, "DELETE"),
      "truetruefalsefalse");
  // In the same order, the reader has the second right alone.
  EXPECT_EQ(
      may(reader, "INSERT") + may(reader, "SELECT") + may(reader, "UPDATE") + may(reader, "DELETE"),
      "falsetruefalsefalse");
}

// The backup README gives for PostgreSQL: pg_dump of the catalogue database,
// and pg_restore over it, which brings back rows, rights and schema version.
TEST_F(PostgresSetup, PgDumpAndPgRestoreBringBackTheCatalogueAndItsLogin) {
  const std::string database = NewDatabase("sicherung"), role = NewRole("sicherung");
  ASSERT_EQ(Setup({"--demo", database, role}, "sicher\n").exit_code, 0);
  const std::string persons = Scalar(database, "SELECT count(*) FROM personen");
  const std::string dump = (dir_ / "katalog.dump").string();
  // Runs a shell command with the database as $1 and the dump file as $2. They are passed as
  // arguments and not pasted into the command, so the shell does not split or interpret them.
  auto tool = [&](const std::string& command) {
    return qorn_test::RunTool("/bin/sh", {"-c", command, "sicherung", database, dump}, "", dir_,
                              {{"PGHOST", cluster_.socket_dir()},
                               {"PGPORT", cluster_.port()},
                               {"PGUSER", cluster_.superuser()},
                               {"PGPASSWORD", cluster_.superpassword()}});
  };
  // pg_restore reads the custom format but not a plain SQL dump. The dump covers the one database
  // without the cluster's roles, so the login has to exist still when its rights are restored.
  const auto dumped = tool("pg_dump --format=custom --file=\"$2\" \"$1\"");
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  // Damages both data and version, so that the checks below can succeed only through the restore.
  // The rows of ehepartner and geschwister, which hold person numbers, go before the persons.
  cluster_.RunAsSuperuser(
      "DELETE FROM ehepartner; DELETE FROM geschwister; DELETE FROM raumschiffe;"
      "DELETE FROM personen WHERE person_no <> 100; UPDATE schemaversion SET version = 0",
      database);

  // --clean drops the present tables before making them again, --if-exists keeps a missing one
  // from being an error, and the single transaction leaves the database as it was if any step
  // fails.
  const auto restored =
      tool("pg_restore --clean --if-exists --single-transaction -d \"$1\" \"$2\"");
  ASSERT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_EQ(Scalar(database, "SELECT count(*) FROM personen"), persons);
  EXPECT_EQ(Scalar(database, "SELECT version FROM schemaversion"), kCurrent);
  ListAsQorn(database);
  adodb::Connection connection;
  // The restore made the tables anew, so this login works only with the rights from the dump.
  ASSERT_NO_THROW(connection.Open(TestClient(), Setting(role, "sicher")));
  adodb::Recordset count;
  count.Open("select count(*) Anzahl from personen", {}, connection);
  EXPECT_EQ(std::to_string(count.Field("Anzahl").AsInteger()), persons)
      << "the login role reads the restored rows";
}

TEST_F(PostgresSetup, RefusesAnExistingDatabaseOrRoleAndLeavesItAsItWas) {
  const std::string database = NewDatabase("vorhanden"), role = NewRole("vorhanden");
  ASSERT_EQ(Setup({"--demo", database, role}, "erstes\n").exit_code, 0);
  const std::string persons = Scalar(database, "SELECT count(*) FROM personen");

  // Each call below pairs one taken name with one free name, so the checks can tell whether the
  // free one was created before the refusal.
  const std::string other_database = NewDatabase("anders"), other_role = NewRole("anders");
  const auto same_database = Setup({database, other_role}, "zweites\n");
  EXPECT_EQ(same_database.exit_code, 1);
  EXPECT_NE(same_database.err.find("exists already"), std::string::npos) << same_database.err;
  const auto same_role = Setup({other_database, role}, "zweites\n");
  EXPECT_EQ(same_role.exit_code, 1);
  EXPECT_NE(same_role.err.find("exists already"), std::string::npos) << same_role.err;

  EXPECT_EQ(Scalar(database, "SELECT count(*) FROM personen"), persons);
  // The database with the free name must not remain when it is the role that exists already.
  EXPECT_EQ(Scalar("postgres",
                   "SELECT count(*) FROM pg_database WHERE datname = '" + other_database + "'"),
            "0");
  EXPECT_EQ(
      Scalar("postgres", "SELECT count(*) FROM pg_roles WHERE rolname = '" + other_role + "'"),
      "0");
  ListAsQorn(database);
  adodb::Connection connection;
  // The second call gave another password for this role; the first one still has to open the
  // catalogue.
  EXPECT_NO_THROW(connection.Open(TestClient(), Setting(role, "erstes")))
      << "the first password was replaced";
}

// An admin that may create databases but not roles gets half-way: the
// database it made is dropped again.
TEST_F(PostgresSetup, DropsWhatItCreatedWhenItFailsHalfWay) {
  const std::string admin = NewRole("halbadmin");
  // CREATEDB without CREATEROLE: the script can make the database and then fails at the role. The
  // admin stands in the list of roles too, so it is dropped after the test.
  cluster_.RunAsSuperuser("CREATE ROLE " + admin + " LOGIN CREATEDB PASSWORD 'halb'");
  const std::string database = NewDatabase("halb"), role = NewRole("halb");
  // Connects as the half-privileged admin with its own password instead of the superuser.
  const auto run = Setup({database, role}, "geheim\n", admin, "halb");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("failed"), std::string::npos) << run.err;
  // Asked as superuser on the cluster and not taken from the script's output, so this shows what
  // was really left.
  EXPECT_EQ(
      Scalar("postgres", "SELECT count(*) FROM pg_database WHERE datname = '" + database + "'"),
      "0");
  EXPECT_EQ(Scalar("postgres", "SELECT count(*) FROM pg_roles WHERE rolname = '" + role + "'"),
            "0");
}

TEST_F(PostgresSetup, RefusesWrongUseAndExplainsItself) {
  const std::string database = NewDatabase("falsch"), role = NewRole("falsch");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    const char* message;
  };
  // No input and an empty line are told apart: the first has no password, the second an empty one.
  // 1025 characters are one more than the longest allowed, the newline not counted. The empty
  // message for --help is found in any text, so that case checks the exit code alone.
  const Case cases[] = {
      {{"--help"}, "", 0, ""},
      {{}, "", 2, "expected DATABASE and ROLE"},
      {{database}, "", 2, "expected DATABASE and ROLE"},
      {{"--schnell", database, role}, "", 2, "unknown option --schnell"},
      {{database, role}, "", 1, "no password on standard input"},
      {{database, role}, "\n", 1, "the password is empty"},
      {{database, role}, std::string(1025, 'x') + "\n", 1, "longer than 1024"},
  };
  for (const Case& c : cases) {
    const auto run = Setup(c.args, c.input);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The help goes to standard output, not to the errors, and has to say where the password is read
  // from.
  EXPECT_NE(Setup({"--help"}, "").out.find("standard input"), std::string::npos);
  // None of the refused calls may have got as far as creating the database.
  EXPECT_EQ(
      Scalar("postgres", "SELECT count(*) FROM pg_database WHERE datname = '" + database + "'"),
      "0");
}

}  // namespace
