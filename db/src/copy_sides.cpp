// The sides of a copy: catalogue files through the database client's
// administrator session of their row, PostgreSQL and ODBC through its login
// sessions (both left in UTF-8), CSV folders through csv_table.
#include "copy_sides.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "catalogue_failure.h"
#include "catalogue_upgrade.h"
#include "catalogue_versions.h"
#include "client_environment.h"
#include "csv_table.h"
#include "sql_texts.h"
#include "xlsx_workbook.h"

namespace qorn_db {
namespace {

namespace fs = std::filesystem;
using adodb::Value;

// Owner read-write only, as qornadmin init makes them: the file holds the
// account hashes.
constexpr mode_t kNewCatalogueMode = 0600;
// Rows per INSERT where the server takes several: one round trip carries
// this many (at 14 columns, 1,400 values: below every server's limit).
constexpr std::size_t kRowsPerInsert = 100;
// How often a writer reports progress, in rows.
constexpr std::size_t kProgressEvery = 1000;
// The sentinel rows' key.
constexpr std::string_view kSentinelKey = "100";

std::string ColumnList(const CopyTable& table) {
  std::string list;
  for (const CopyColumn& column : table.columns) {
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return list;
}

std::string SelectText(const CopyTable& table) {
  return "SELECT " + ColumnList(table) + " FROM " + std::string(table.name);
}

// Rows besides the sentinel: a link table has none, the others one keyed 100.
std::string CountText(const CopyTable& table) {
  std::string sql = "SELECT COUNT(*) FROM " + std::string(table.name);
  if (table.key_columns == 1)
    sql += " WHERE " + std::string(table.columns[0].name) + " <> " + std::string(kSentinelKey);
  return sql;
}

std::string InsertText(const CopyTable& table, std::size_t rows) {
  std::string one = "(";
  for (std::size_t c = 0; c < table.columns.size(); ++c) one += c == 0 ? "?" : ", ?";
  one += ")";
  std::string sql =
      "INSERT INTO " + std::string(table.name) + " (" + ColumnList(table) + ") VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) sql += ", ";
    sql += one;
  }
  return sql;
}

std::size_t CountOf(const Value& v) {
  if (v.kind() == Value::Kind::Integer) return static_cast<std::size_t>(v.AsInteger());
  if (v.kind() == Value::Kind::Real) return static_cast<std::size_t>(v.AsReal());
  return static_cast<std::size_t>(std::stoull(v.AsText()));
}

// SQL of our own (the PostgreSQL schema, the schema steps) as single
// statements: the comments go (they hold semicolons), then the text is cut
// at each ';'.
std::vector<std::string> StatementsOf(std::string_view schema) {
  std::string text;
  while (!schema.empty()) {
    const std::size_t end = std::min(schema.find('\n'), schema.size());
    std::string_view line = schema.substr(0, end);
    schema.remove_prefix(std::min(end + 1, schema.size()));
    if (const std::size_t comment = line.find("--"); comment != std::string_view::npos)
      line = line.substr(0, comment);
    text += line;
    text += '\n';
  }
  std::vector<std::string> statements;
  std::size_t start = 0;
  for (std::size_t semicolon; (semicolon = text.find(';', start)) != std::string::npos;
       start = semicolon + 1) {
    const std::string statement = text.substr(start, semicolon - start);
    if (statement.find_first_not_of(" \n\t") != std::string::npos) statements.push_back(statement);
  }
  return statements;
}

// --- A catalogue file, through the file backend of its row ----------------
//
// The statements are SQLite's (its schema, PRAGMA user_version, the
// foreign_key_check), the one file backend the client has; a second would
// bring its own schema text, version reader and reference check here.

class FileSide final : public CopySide {
 public:
  // A target that does not exist yet is created by Begin().
  FileSide(const adodb::admin::Location& location, SideRole role)
      : location_(location), file_(location.target()) {
    if (fs::exists(file_)) {
      Open();
    } else if (role == SideRole::Source) {
      throw CatalogueFailure(file_.string() + " does not exist");
    }
  }
  ~FileSide() override {
    EndReading();
    Rollback();
  }

  void BeginReading() override {
    db_->Run("BEGIN");
    reading_ = true;
  }
  void EndReading() noexcept override {
    if (reading_) db_->RunQuietly("COMMIT");
    reading_ = false;
  }

  void RefuseNewerSchema() override {
    if (!db_) return;
    const int version = SqliteCatalogueVersion(*db_);
    if (version > qorn_schema::kCatalogueVersion) {
      throw CatalogueFailure(file_.string() + " has schema version " + std::to_string(version) +
                             ", newer than this qornadmin knows (" +
                             std::to_string(qorn_schema::kCatalogueVersion) +
                             "); upgrade the Qorn archive programs first");
    }
  }

  std::optional<std::size_t> RowsBesideSentinels(const CopyTable& table) override {
    if (!db_) return std::nullopt;
    adodb::admin::FileStatement exists = db_->Prepare(
        "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
    const Value name[] = {Value::Text(table.name)};
    try {
      if (exists.Read(name).rows == 0) return std::nullopt;
    } catch (const adodb::Error&) {
      return std::nullopt;
    }
    adodb::admin::FileStatement count = db_->Prepare(CountText(table));
    adodb::admin::Rows counted;
    try {
      counted = count.Read();
    } catch (const adodb::Error& failure) {
      throw CatalogueFailure(failure.what());
    }
    if (counted.rows == 0) throw CatalogueFailure(std::string(table.name) + " gave no count");
    return static_cast<std::size_t>(counted.cells[0].AsInteger());
  }

  TableRows Read(const CopyTable& table) override {
    adodb::admin::FileStatement select = db_->Prepare(SelectText(table));
    try {
      return TableRows{&table, std::move(select.Read().cells)};
    } catch (const adodb::Error& failure) {
      throw CatalogueFailure(std::string(table.name) + ": " + failure.what());
    }
  }

  void Begin() override {
    if (!db_) {
      Claim(file_);
      created_ = true;
      try {
        Open();
        db_->Run("PRAGMA journal_mode=WAL");
      } catch (...) {
        RemoveCreated();
        throw;
      }
    }
    // References are checked once before the commit (foreign_key_check), not
    // row by row: emptying a table whose rows others name would look for
    // those others once per row, and no link column has an index.
    db_->Run("PRAGMA foreign_keys=OFF");
    db_->Run("BEGIN IMMEDIATE");
    in_transaction_ = true;
  }

  void CreateTables(bool without_constraints) override {
    if (!without_constraints) {
      db_->Run(qorn_sql::kSqliteSchema);
      return ApplySqliteSteps(*db_, 0);
    }
    for (const std::string& statement : TablesWithoutConstraints(SqlFlavour::Sqlite))
      db_->Run(statement);
    // The logins of the catalogue, as our schema has them.
    db_->Run(
        "CREATE TABLE IF NOT EXISTS konten (nutzer TEXT PRIMARY KEY, passwort_hash TEXT NOT NULL) STRICT");
  }

  void ClearAll() override {
    for (const CopyTable& table : CatalogueTables())
      db_->Run("DELETE FROM " + std::string(table.name));
  }

  void Write(const TableRows& rows, const RowsWritten& progress) override {
    adodb::admin::FileStatement insert = db_->Prepare(InsertText(*rows.table, 1));
    for (std::size_t r = 0; r < rows.rows(); ++r) {
      try {
        insert.Run(rows.row(r));
      } catch (const adodb::Error& failure) {
        throw CatalogueFailure(RowName(rows, r) + " refused: " + failure.what());
      }
      if ((r + 1) % kProgressEvery == 0) progress(r + 1);
    }
    progress(rows.rows());
  }

  void Commit() override {
    RefuseDanglingReferences();
    try {
      db_->Run("COMMIT");
    } catch (const adodb::Error& failure) {
      throw CatalogueFailure(std::string("the target refused the rows at the commit: ") +
                             failure.what());
    }
    in_transaction_ = false;
    created_ = false;  // kept from now on
  }

  void Rollback() noexcept override {
    if (in_transaction_) db_->RunQuietly("ROLLBACK");
    in_transaction_ = false;
    RemoveCreated();
  }

 private:
  // The rows whose references the target's foreign keys refuse, by table and row.
  void RefuseDanglingReferences() {
    adodb::admin::FileStatement check = db_->Prepare("PRAGMA foreign_key_check");
    adodb::admin::Rows found;
    try {
      found = check.Read();
    } catch (const adodb::Error&) {
      // as a check that finds nothing: the commit says what is wrong
    }
    std::string list;
    const std::size_t width = found.columns.size();
    for (std::size_t r = 0; r < found.rows && r < 20; ++r) {
      list += std::string("\n  ") + found.cells[r * width].AsText() + " row " +
              std::to_string(found.cells[r * width + 1].AsInteger()) + " names no row of " +
              found.cells[r * width + 2].AsText();
    }
    if (found.rows > 0) {
      throw CatalogueFailure("the target refuses " + std::to_string(found.rows) +
                             " row(s) for their references:" + list);
    }
  }

  void Open() { db_ = std::make_unique<adodb::admin::FileSession>(location_); }

  static void Claim(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewCatalogueMode);
    if (fd < 0)
      throw CatalogueFailure("cannot create " + file.string() + ": " + std::strerror(errno));
    ::close(fd);
  }

  void RemoveCreated() noexcept {
    if (!created_) return;
    db_.reset();
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      fs::remove(file_.string() + suffix, ignored);
    created_ = false;
  }

  adodb::admin::Location location_;
  fs::path file_;
  std::unique_ptr<adodb::admin::FileSession> db_;
  bool created_ = false;
  bool in_transaction_ = false;
  bool reading_ = false;
};

// --- PostgreSQL and ODBC, through the database client ----------------------

class SessionSide final : public CopySide {
 public:
  SessionSide(const SideLocation& location, const std::string& user, const std::string& password)
      : postgresql_(location.database->IsPostgresql()),
        client_(qorn_schema::kCatalogueVersion, ServerClientSettings()),
        session_(client_, *location.database, user, password) {}
  ~SessionSide() override {
    if (session_.InTransaction()) Rollback();
  }

  void BeginReading() override {
    try {
      session_.Begin();
      if (postgresql_) {
        session_.Execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY", {});
      }
    } catch (const adodb::Error& error) {
      throw CatalogueFailure(std::string("beginning to read refused: ") + error.what());
    }
  }
  void EndReading() noexcept override { Rollback(); }

  void RefuseNewerSchema() override {
    try {
      session_.RefuseUnknownSchemaVersion();
    } catch (const adodb::Error& error) {
      throw CatalogueFailure(error.what());
    }
  }

  std::optional<std::size_t> RowsBesideSentinels(const CopyTable& table) override {
    adodb::admin::Rows result;
    try {
      result = session_.Query(CountText(table));
    } catch (const adodb::Error&) {
      return std::nullopt;  // no such table (or none this login may read)
    }
    if (result.rows != 1 || result.cells.size() != 1)
      throw CatalogueFailure("counting the rows of " + std::string(table.name) + " failed");
    return CountOf(result.cells[0]);
  }

  TableRows Read(const CopyTable& table) override {
    adodb::admin::Rows result;
    try {
      result = session_.Query(SelectText(table));
    } catch (const adodb::Error& error) {
      throw CatalogueFailure("reading " + std::string(table.name) + ": " + error.what());
    }
    return TableRows{&table, std::move(result.cells)};
  }

  void Begin() override {
    several_rows_ = TakesSeveralRows();
    truncates_ = postgresql_ || ServerIsPostgres();
    session_.Begin();
  }

  void CreateTables(bool without_constraints) override {
    if (!postgresql_) {
      throw CatalogueFailure(
          "the ODBC target lacks the catalogue tables: create them with the database's own tools first");
    }
    std::vector<std::string> statements = without_constraints
                                              ? TablesWithoutConstraints(SqlFlavour::Postgres)
                                              : StatementsOf(qorn_sql::kPostgresSchema);
    if (!without_constraints) {
      for (std::string& step : StatementsOf(PostgresStepsForNewCatalogue()))
        statements.push_back(std::move(step));
    }
    for (const std::string& statement : statements) Run(statement, {}, "creating the tables");
  }

  void ClearAll() override {
    const auto& tables = CatalogueTables();
    if (truncates_) {
      // One TRUNCATE of all seven on PostgreSQL: inside the transaction, and
      // without the reference check per deleted row that a DELETE makes.
      std::string sql = "TRUNCATE";
      for (const CopyTable& table : tables)
        sql += std::string(sql.size() > 8 ? ", " : " ") + std::string(table.name);
      return Run(sql, {}, "emptying the tables");
    }
    // Elsewhere TRUNCATE may end the transaction (or be refused for the
    // references): DELETE, the rows that name others first.
    for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
      Run("DELETE FROM " + std::string(table->name), {}, "emptying " + std::string(table->name));
    }
  }

  void Write(const TableRows& rows, const RowsWritten& progress) override {
    // As many rows in one INSERT as the server takes.
    const std::size_t width = rows.table->columns.size();
    const std::string batch = InsertText(*rows.table, kRowsPerInsert),
                      single = InsertText(*rows.table, 1);
    std::size_t reported = 0;
    for (std::size_t r = 0; r < rows.rows();) {
      const std::size_t count = std::min(several_rows_ ? kRowsPerInsert : 1, rows.rows() - r);
      const std::span<const Value> values(rows.cells.data() + r * width, count * width);
      const std::string text = count == kRowsPerInsert ? batch
                               : count == 1            ? single
                                                       : InsertText(*rows.table, count);
      const std::string what =
          count == 1 ? RowName(rows, r)
                     : "a row of " + RowName(rows, r) + " to " + RowName(rows, r + count - 1);
      Run(text, values, what);
      r += count;
      if (r >= reported + kProgressEvery) progress(reported = r);
    }
    progress(rows.rows());
  }

  void Commit() override {
    try {
      session_.Commit();
    } catch (const adodb::Error& error) {
      throw CatalogueFailure(std::string("the target refused the rows at the commit: ") +
                             error.what());
    }
  }

  void Rollback() noexcept override {
    try {
      if (session_.InTransaction()) session_.Rollback();
    } catch (const adodb::Error&) {
      // A lost connection ends its transaction by itself: nothing was committed.
    }
  }

 private:
  void Run(const std::string& statement, std::span<const Value> values, const std::string& what) {
    try {
      session_.Execute(statement, values);
    } catch (const adodb::Error& error) {
      throw CatalogueFailure(what + " refused: " + error.what());
    }
  }

  // Whether the server takes a list of rows after VALUES, asked before the
  // transaction begins (a refused statement inside one ends it on some
  // servers). Where it does not, each INSERT carries one row.
  bool TakesSeveralRows() {
    if (postgresql_) return true;
    adodb::admin::Rows result;
    try {
      result = session_.Query("SELECT x FROM (VALUES (1), (2)) v (x)");
    } catch (const adodb::Error&) {
      return false;
    }
    return result.rows == 2;
  }

  // Whether an ODBC data source is a PostgreSQL server, whose TRUNCATE stays
  // inside the transaction; asked before the transaction begins.
  bool ServerIsPostgres() {
    adodb::admin::Rows result;
    try {
      result = session_.Query("SELECT version()");
    } catch (const adodb::Error&) {
      return false;
    }
    return result.rows == 1 && result.cells.size() == 1 &&
           result.cells[0].kind() == Value::Kind::Text &&
           result.cells[0].AsText().starts_with("PostgreSQL");
  }

  const bool postgresql_;  // known from the location to be PostgreSQL
  adodb::Client client_;   // the side's session is opened through it, and the only one it opens
  bool several_rows_ = false;
  bool truncates_ = false;
  adodb::admin::Session session_;
};

// --- CSV folders ----------------------------------------------------------

class CsvSide final : public CopySide {
 public:
  CsvSide(const fs::path& folder, SideRole role, CsvText text) : folder_(folder), text_(text) {
    if (role == SideRole::Source && !fs::is_directory(folder))
      throw CatalogueFailure(folder.string() + " is no folder");
    if (fs::exists(folder) && !fs::is_directory(folder))
      throw CatalogueFailure(folder.string() + " is no folder");
  }
  ~CsvSide() override { Rollback(); }

  void RefuseNewerSchema() override {}  // a folder of files records no version

  std::optional<std::size_t> RowsBesideSentinels(const CopyTable& table) override {
    if (!fs::exists(File(table))) return std::nullopt;
    const TableRows rows = ReadCsv(table, File(table), CsvText::CountOnly);
    std::size_t count = 0;
    for (std::size_t r = 0; r < rows.rows(); ++r) {
      const Value& key = rows.row(r)[0];
      if (table.key_columns > 1 || key.IsNull() || key.AsText() != kSentinelKey) ++count;
    }
    return count;
  }

  TableRows Read(const CopyTable& table) override {
    // What this copy wrote is read back as the UTF-8 it wrote.
    if (written_.contains(table.name)) return ReadCsv(table, Partial(table), CsvText::Utf8);
    return ReadCsv(table, File(table), text_);
  }

  void Begin() override {}
  void CreateTables(bool) override {
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) throw CatalogueFailure("cannot create " + folder_.string() + ": " + error.message());
  }
  void ClearAll() override {}  // each file is written anew

  void Write(const TableRows& rows, const RowsWritten& progress) override {
    fs::create_directories(folder_);
    written_.insert(rows.table->name);
    WriteCsv(rows, Partial(*rows.table));
    progress(rows.rows());
  }

  void Commit() override {
    for (std::string_view name : written_)
      fs::rename(Partial(TableNamed(name)), File(TableNamed(name)));
    written_.clear();
  }

  void Rollback() noexcept override {
    std::error_code ignored;
    for (std::string_view name : written_) fs::remove(Partial(TableNamed(name)), ignored);
    written_.clear();
  }

 private:
  fs::path File(const CopyTable& table) const {
    return folder_ / (std::string(table.name) + ".csv");
  }
  fs::path Partial(const CopyTable& table) const {
    return folder_ / ("." + std::string(table.name) + ".csv.partial");
  }

  fs::path folder_;
  CsvText text_;
  std::set<std::string_view> written_;
};

// --- Spreadsheets (export only) ---------------------------------------------

class XlsxSide final : public CopySide {
 public:
  explicit XlsxSide(const fs::path& file) : file_(file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder))
      throw CatalogueFailure("cannot write " + file.string() + ": " + folder.string() +
                             " is no folder");
    if (fs::is_directory(file))
      throw CatalogueFailure("cannot write " + file.string() + ": it is a folder");
  }
  ~XlsxSide() override { Rollback(); }

  void RefuseNewerSchema() override {}
  // A workbook is written whole, never read: it holds no tables to count.
  std::optional<std::size_t> RowsBesideSentinels(const CopyTable&) override { return std::nullopt; }

  // The rows as they were handed to the workbook: a spreadsheet is not read
  // back, so the comparison at the end checks what was written, not the file.
  TableRows Read(const CopyTable& table) override {
    for (const TableRows& rows : written_)
      if (rows.table == &table) return rows;
    throw CatalogueFailure("the spreadsheet has no sheet " + std::string(table.name));
  }

  void Begin() override { workbook_.emplace(Partial()); }
  void CreateTables(bool) override {}
  void ClearAll() override {}

  void Write(const TableRows& rows, const RowsWritten& progress) override {
    workbook_->AddSheet(rows);
    written_.push_back(rows);
    progress(rows.rows());
  }

  void Commit() override {
    try {
      workbook_->Close();
    } catch (...) {
      Rollback();
      throw;
    }
    workbook_.reset();
    std::error_code error;
    fs::rename(Partial(), file_, error);
    if (error) {
      Rollback();
      throw CatalogueFailure("cannot put " + file_.string() + " in place: " + error.message());
    }
  }

  void Rollback() noexcept override {
    workbook_.reset();  // an unwritten workbook leaves no file
    std::error_code ignored;
    fs::remove(Partial(), ignored);
    written_.clear();
  }

 private:
  // Written beside the file and renamed over it when whole.
  fs::path Partial() const {
    return file_.parent_path() / ("." + file_.filename().string() + ".partial");
  }

  fs::path file_;
  std::optional<XlsxWorkbook> workbook_;
  std::vector<TableRows> written_;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

SideLocation ResolveSide(const std::string& argument) {
  if (StartsWith(argument, "csv:")) {
    if (argument.size() == 4) throw CatalogueFailure("csv: names no folder");
    return SideLocation{SideLocation::Kind::Csv, argument.substr(4)};
  }
  if (StartsWith(argument, "xlsx:")) {
    if (argument.size() == 5) throw CatalogueFailure("xlsx: names no file");
    return SideLocation{SideLocation::Kind::Xlsx, argument.substr(5)};
  }
  std::optional<adodb::admin::Location> found;
  if (adodb::admin::IsLocation(argument)) {
    // Checked exactly as a line of the names file is.
    try {
      found = adodb::admin::ResolveLocation(argument, fs::current_path().string());
    } catch (const adodb::Error& error) {
      throw CatalogueFailure(std::string("the location is refused: ") + error.what());
    }
  } else {
    try {
      found = adodb::admin::LookUpDataSource(argument);
    } catch (const adodb::Error& error) {
      throw CatalogueFailure(
          argument + " is no location (sqlite:, postgresql://, odbc:, csv:) and no data source: " +
          error.what());
    }
  }
  SideLocation side{SideLocation::Kind::Database, found->target()};
  side.database = std::move(found);
  return side;
}

std::unique_ptr<CopySide> OpenSide(const SideLocation& location, SideRole role,
                                   const std::string& user, const std::string& password) {
  switch (location.kind) {
    case SideLocation::Kind::Database:
      if (!location.database->IsServer())
        return std::make_unique<FileSide>(*location.database, role);
      try {
        return std::make_unique<SessionSide>(location, user, password);
      } catch (const adodb::Error& error) {
        throw CatalogueFailure(std::string("cannot connect: ") + error.what());
      }
    case SideLocation::Kind::Csv:
      return std::make_unique<CsvSide>(location.target, role, location.csv_text);
    case SideLocation::Kind::Xlsx:
      if (role == SideRole::Source) throw CatalogueFailure(std::string(kXlsxIsExportOnly));
      return std::make_unique<XlsxSide>(location.target);
  }
  throw CatalogueFailure("the data source's kind is unknown");
}

}  // namespace qorn_db
