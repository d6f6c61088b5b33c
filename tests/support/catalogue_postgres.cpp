// A test catalogue on PostgreSQL: a database of its own on the test cluster
// (C collation, so names sort by bytes as on SQLite) and a login role of its
// own with the rights a site login gets. Both are dropped with the fixture.
#include <memory>
#include <string>

#include "catalogue_store.h"
#include "catalogue_upgrade.h"
#include "pgtest.h"
#include "sql_texts.h"

namespace qorn_test {
namespace {

// Where the rights file names the role it grants to.
constexpr std::string_view kRolePlaceholder = ":\"rolle\"";

// A database or role on the cluster, dropped when this goes. The database is
// dropped WITH (FORCE), which also ends the sessions the database client
// still keeps in its pool.
class Dropped {
 public:
  enum class Kind { Database, Role };
  Dropped(const pgtest::Cluster& cluster, Kind kind, std::string name)
      : cluster_(cluster), kind_(kind), name_(std::move(name)) {}
  ~Dropped() {
    try {
      if (kind_ == Kind::Database) cluster_.DropDatabase(name_);
      else cluster_.DropRole(name_);
    } catch (...) {
      // The cluster and everything in it is removed at the end of the run.
    }
  }
  Dropped(const Dropped&) = delete;
  Dropped& operator=(const Dropped&) = delete;

 private:
  const pgtest::Cluster& cluster_;
  Kind kind_;
  std::string name_;
};

class PostgresStore final : public CatalogueStore {
 public:
  PostgresStore(const std::string& tag, const std::string& user, const std::string& password,
                Content content)
      : cluster_(pgtest::Cluster::FromEnvironment()), database_(tag) {
    cluster_.RunAsSuperuser("CREATE DATABASE \"" + database_ +
                            "\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    drop_database_ = std::make_unique<Dropped>(cluster_, Dropped::Kind::Database, database_);
    Connect();

    std::string load(qorn_sql::kPostgresSchema);
    load += qorn_sql::kSentinels;
    if (content == Content::Demo) load += qorn_sql::kDemoCatalogue;
    load += qorn_db::PostgresStepsForNewCatalogue();  // as postgres-setup makes one
    Exec(load);

    CreateRole(user, password);
    drop_role_ = std::make_unique<Dropped>(cluster_, Dropped::Kind::Role, user);
    Exec(RightsFor(user));
    Exec("SET session_replication_role = replica");
  }

  std::string Location() const override { return cluster_.Location(database_); }

  void Run(std::string_view sql, References references) override {
    if (references == References::Unchecked) return Exec(sql);
    Exec("SET session_replication_role = origin");
    try {
      Exec(sql);
    } catch (...) {
      Exec("SET session_replication_role = replica");
      throw;
    }
    Exec("SET session_replication_role = replica");
  }

  // Every foreign key and check dropped, and NOT NULL taken from every column
  // outside the primary keys; the login's rights stay as they were.
  void DropConstraints() override {
    Exec(R"sql(
      DO $$
      DECLARE c record;
      BEGIN
        FOR c IN SELECT conrelid::regclass AS t, conname FROM pg_constraint
                 WHERE contype IN ('f', 'c') AND connamespace = 'public'::regnamespace LOOP
          EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I', c.t, c.conname);
        END LOOP;
        FOR c IN SELECT a.attrelid::regclass AS t, a.attname FROM pg_attribute a
                 JOIN pg_class r ON r.oid = a.attrelid
                 WHERE r.relnamespace = 'public'::regnamespace AND r.relkind = 'r'
                   AND a.attnum > 0 AND NOT a.attisdropped AND a.attnotnull
                   AND NOT EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid
                                   AND i.indisprimary AND a.attnum = ANY (i.indkey)) LOOP
          EXECUTE format('ALTER TABLE %s ALTER COLUMN %I DROP NOT NULL', c.t, c.attname);
        END LOOP;
      END $$)sql");
  }

  std::vector<Row> Rows(std::string_view sql, const std::vector<Value>& values) override {
    std::vector<const char*> texts;
    for (const Value& value : values) texts.push_back(value ? value->c_str() : nullptr);
    pgtest::Result result(PQexecParams(connection_.get(), std::string(sql).c_str(),
                                       static_cast<int>(texts.size()), nullptr, texts.data(),
                                       nullptr, nullptr, 0));
    Check(result.get());
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      Row& row = rows.emplace_back();
      for (int c = 0; c < PQnfields(result.get()); ++c) {
        if (PQgetisnull(result.get(), r, c)) row.emplace_back(std::nullopt);
        else
          row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                       static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
      }
    }
    return rows;
  }

 private:
  void Connect() {
    const char* keywords[] = {"host", "port", "user", "password", "dbname", "client_encoding",
                              nullptr};
    const char* values[] = {cluster_.socket_dir().c_str(),
                            cluster_.port().c_str(),
                            cluster_.superuser().c_str(),
                            cluster_.superpassword().c_str(),
                            database_.c_str(),
                            "UTF8",
                            nullptr};
    connection_.reset(PQconnectdbParams(keywords, values, 0));
    if (PQstatus(connection_.get()) != CONNECTION_OK)
      throw CatalogueError(std::string("cannot connect to the test catalogue: ") +
                           PQerrorMessage(connection_.get()));
    Exec("SET client_min_messages = warning");
  }

  void Check(PGresult* result) const {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw CatalogueError(PQerrorMessage(connection_.get()));
  }

  void Exec(std::string_view sql) {
    pgtest::Result result(PQexec(connection_.get(), std::string(sql).c_str()));
    Check(result.get());
  }

  std::string Quoted(std::string_view text, bool identifier) const {
    pgtest::Text quoted(identifier ? PQescapeIdentifier(connection_.get(), text.data(), text.size())
                                   : PQescapeLiteral(connection_.get(), text.data(), text.size()));
    if (!quoted) throw CatalogueError(PQerrorMessage(connection_.get()));
    return quoted.get();
  }

  // The role gets the server's SCRAM verifier, computed here, so the password
  // itself never travels in a statement the server might log.
  void CreateRole(const std::string& user, const std::string& password) {
    pgtest::Text verifier(
        PQencryptPasswordConn(connection_.get(), password.c_str(), user.c_str(), "scram-sha-256"));
    if (!verifier) throw CatalogueError(PQerrorMessage(connection_.get()));
    Exec("CREATE ROLE " + Quoted(user, true) + " LOGIN PASSWORD " + Quoted(verifier.get(), false));
  }

  std::string RightsFor(const std::string& user) const {
    std::string rights(qorn_sql::kPostgresGrants);
    const std::string role = Quoted(user, true);
    for (std::size_t at = rights.find(kRolePlaceholder); at != std::string::npos;
         at = rights.find(kRolePlaceholder, at + role.size()))
      rights.replace(at, kRolePlaceholder.size(), role);
    return rights;
  }

  // Members go in reverse order, also when the constructor fails half-way:
  // the fixture's session first, then the database, then the role, which can
  // only be dropped once the database holding its grants is gone.
  pgtest::Cluster cluster_;
  std::string database_;
  std::unique_ptr<Dropped> drop_role_;
  std::unique_ptr<Dropped> drop_database_;
  pgtest::Connection connection_;
};

}  // namespace

std::unique_ptr<CatalogueStore> MakePostgresStore(const std::string& tag, const std::string& user,
                                                  const std::string& password, Content content) {
  return std::make_unique<PostgresStore>(tag, user, password, content);
}

}  // namespace qorn_test
