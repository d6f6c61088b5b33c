// A test catalogue on SQLite: a file made by the same code as qornadmin init,
// in a temporary folder of its own that goes with the fixture.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "accounts.h"
#include "catalogue_store.h"
#include "sqlite_catalogue.h"
#include "sqlite_handle.h"

namespace qorn_test {
namespace {

namespace fs = std::filesystem;

// A folder made with mkdtemp, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw CatalogueError("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class SqliteStore final : public CatalogueStore {
 public:
  SqliteStore(const std::string& tag, const std::string& user, const std::string& password,
              Content content)
      : folder_("qorn-katalog-"), file_(folder_.path() / (tag + ".db")) {
    try {
      qorn_db::CreateSqliteCatalogue(
          file_, content == Content::Demo ? qorn_db::WithDemo::Yes : qorn_db::WithDemo::No);
      db_ = qorn_db::OpenExisting(file_);
      // The fixture's own connection: references unchecked (SQLite's default),
      // LIKE case-sensitive as for the pages, and no waiting for the disk,
      // since the file is thrown away anyway.
      qorn_db::Exec(db_.get(), "PRAGMA case_sensitive_like=ON; PRAGMA synchronous=OFF");
      qorn_db::AddAccount(db_.get(), user, password, qorn_db::HashCost::Minimal);
    } catch (const qorn_db::CatalogueFailure& failure) {
      throw CatalogueError(failure.what());
    }
  }

  std::string Location() const override { return "sqlite:" + file_.string(); }

  void Run(std::string_view sql, References references) override {
    try {
      if (references == References::Checked) qorn_db::Exec(db_.get(), "PRAGMA foreign_keys=ON");
      qorn_db::Exec(db_.get(), sql);
      if (references == References::Checked) qorn_db::Exec(db_.get(), "PRAGMA foreign_keys=OFF");
    } catch (const qorn_db::CatalogueFailure& failure) {
      qorn_db::Exec(db_.get(), "PRAGMA foreign_keys=OFF");
      throw CatalogueError(failure.what());
    }
  }

  // Each table made anew from its rows: a table made by a query declares only
  // the kinds of its columns, no key, no NOT NULL and no reference.
  void DropConstraints() override {
    for (const char* table :
         {"geschwister", "ehepartner", "raumschiffe", "klassen", "personen", "rassen", "planeten"}) {
      const std::string t(table);
      Run("CREATE TABLE " + t + "_ohne AS SELECT * FROM " + t + "; DROP TABLE " + t +
              "; ALTER TABLE " + t + "_ohne RENAME TO " + t,
          References::Unchecked);
    }
  }

  std::vector<Row> Rows(std::string_view sql, const std::vector<Value>& values) override {
    try {
      qorn_db::SqliteStatement statement = qorn_db::Prepare(db_.get(), sql);
      for (std::size_t i = 0; i < values.size(); ++i) Bind(statement.get(), i + 1, values[i]);
      return Collect(statement.get());
    } catch (const qorn_db::CatalogueFailure& failure) {
      throw CatalogueError(failure.what());
    }
  }

 private:
  // $n names the n-th value, as on PostgreSQL.
  static void Bind(sqlite3_stmt* statement, std::size_t number, const Value& value) {
    std::string name(1, '$');
    name += std::to_string(number);
    const int index = sqlite3_bind_parameter_index(statement, name.c_str());
    if (index == 0) throw CatalogueError("the statement has no parameter " + name);
    if (value)
      qorn_db::BindText(statement, index, *value);
    else
      sqlite3_bind_null(statement, index);
  }

  std::vector<Row> Collect(sqlite3_stmt* statement) {
    std::vector<Row> rows;
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      Row& row = rows.emplace_back();
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
        }
      }
    }
    if (rc != SQLITE_DONE) throw CatalogueError(sqlite3_errmsg(db_.get()));
    return rows;
  }

  TempFolder folder_;
  fs::path file_;
  qorn_db::SqliteDb db_;
};

}  // namespace

std::unique_ptr<CatalogueStore> MakeSqliteStore(const std::string& tag, const std::string& user,
                                                const std::string& password, Content content) {
  return std::make_unique<SqliteStore>(tag, user, password, content);
}

}  // namespace qorn_test
