// A test catalogue on SQLite: a file made by the same code as qornadmin init,
// in a temporary folder of its own that goes with the fixture.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "accounts.h"
#include "catalogue_failure.h"
#include "catalogue_store.h"
#include "sqlite_catalogue.h"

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
      as_text_.emplace(db_->Prepare("SELECT CAST(?1 AS TEXT)"));
      // The fixture's own connection: references unchecked (SQLite's default),
      // LIKE case-sensitive as for the pages, and no waiting for the disk,
      // since the file is thrown away anyway.
      db_->Run("PRAGMA case_sensitive_like=ON; PRAGMA synchronous=OFF");
      qorn_db::AddAccount(*db_, user, password, qorn_db::HashCost::Minimal);
    } catch (const std::runtime_error& failure) {  // CatalogueFailure or the client's adodb::Error
      throw CatalogueError(failure.what());
    }
  }

  std::string Location() const override { return "sqlite:" + file_.string(); }

  void Run(std::string_view sql, References references) override {
    try {
      if (references == References::Checked) db_->Run("PRAGMA foreign_keys=ON");
      db_->Run(sql);
      if (references == References::Checked) db_->Run("PRAGMA foreign_keys=OFF");
    } catch (const adodb::Error& failure) {
      db_->Run("PRAGMA foreign_keys=OFF");
      throw CatalogueError(failure.what());
    }
  }

  // Each table made anew from its rows: a table made by a query declares only
  // the kinds of its columns, no key, no NOT NULL and no reference.
  void DropConstraints() override {
    for (const char* table : {"geschwister", "ehepartner", "raumschiffe", "klassen", "personen",
                              "rassen", "planeten"}) {
      const std::string t(table);
      Run("CREATE TABLE " + t + "_ohne AS SELECT * FROM " + t + "; DROP TABLE " + t +
              "; ALTER TABLE " + t + "_ohne RENAME TO " + t,
          References::Unchecked);
    }
  }

  std::vector<Row> Rows(std::string_view sql, const std::vector<Value>& values) override {
    try {
      std::vector<adodb::Value> bound;
      for (const Value& value : values)
        bound.push_back(value ? adodb::Value::Text(*value) : adodb::Value::Null());
      return Collect(db_->Read(Numbered(sql, values.size()), bound));
    } catch (const adodb::Error& failure) {
      throw CatalogueError(failure.what());
    }
  }

 private:
  // $n names the n-th value, as on PostgreSQL; SQLite's ?n is bound to the
  // n-th value given.
  static std::string Numbered(std::string_view sql, std::size_t values) {
    std::string numbered(sql);
    for (std::size_t at = 0; (at = numbered.find('$', at)) != std::string::npos; ++at) {
      if (at + 1 < numbered.size() && numbered[at + 1] >= '0' && numbered[at + 1] <= '9')
        numbered[at] = '?';
    }
    for (std::size_t number = 1; number <= values; ++number) {
      std::string mark(1, '?');
      mark += std::to_string(number);
      if (numbered.find(mark) == std::string::npos)
        throw CatalogueError("the statement has no parameter $" + std::to_string(number));
    }
    return numbered;
  }

  // Every cell as SQLite gives it as text (a number in its own spelling).
  std::vector<Row> Collect(const adodb::admin::Rows& found) {
    std::vector<Row> rows;
    const std::size_t columns = found.columns.size();
    for (std::size_t r = 0; r < found.rows; ++r) {
      Row& row = rows.emplace_back();
      for (std::size_t c = 0; c < columns; ++c) {
        const adodb::Value& cell = found.cells[r * columns + c];
        switch (cell.kind()) {
          case adodb::Value::Kind::Null: row.emplace_back(std::nullopt); break;
          case adodb::Value::Kind::Integer:
            row.emplace_back(std::to_string(cell.AsInteger()));
            break;
          case adodb::Value::Kind::Real: {
            const adodb::Value real[] = {cell};
            row.emplace_back(std::string(as_text_->Read(real).cells.at(0).AsText()));
            break;
          }
          case adodb::Value::Kind::Text: row.emplace_back(cell.AsText()); break;
        }
      }
    }
    return rows;
  }

  TempFolder folder_;
  fs::path file_;
  std::unique_ptr<qorn_db::CatalogueDb> db_;
  std::optional<adodb::admin::FileStatement> as_text_;  // SQLite's text of a real
};

}  // namespace

std::unique_ptr<CatalogueStore> MakeSqliteStore(const std::string& tag, const std::string& user,
                                                const std::string& password, Content content) {
  return std::make_unique<SqliteStore>(tag, user, password, content);
}

}  // namespace qorn_test
