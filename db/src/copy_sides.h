// The two ends of `qornadmin copy`: a SQLite file, a PostgreSQL database or
// an ODBC data source (through the database client's sessions), or a folder
// of CSV files. Each reads the catalogue tables, and as a target writes them
// inside one transaction that either commits whole or leaves it as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adodb/admin.h"
#include "copy_tables.h"
#include "csv_table.h"

namespace qorn_db {

// Called while rows are written, with the number written so far.
using RowsWritten = std::function<void(std::size_t)>;

class CopySide {
 public:
  virtual ~CopySide() = default;

  // The rows the table holds besides the sentinel row numbered 100; nullopt
  // when the side has no such table.
  virtual std::optional<std::size_t> RowsBesideSentinels(const CopyTable& table) = 0;
  // Refuses (CatalogueFailure) a catalogue that records a schema version
  // newer than this program knows: its tables may mean something else.
  virtual void RefuseNewerSchema() = 0;

  // Every row of the table, text in UTF-8 (kinds as the source holds them).
  virtual TableRows Read(const CopyTable& table) = 0;
  // Around a source's reading: all seven tables as of one moment where the
  // side can (a read transaction on SQLite, REPEATABLE READ on PostgreSQL;
  // on ODBC a transaction in the server's own isolation), so rows the site
  // saves meanwhile do not leave a reference half copied.
  virtual void BeginReading() {}
  virtual void EndReading() noexcept {}

  // The target's transaction: everything below happens inside it.
  virtual void Begin() = 0;
  // Creates the seven tables: our schema brought to the current version and
  // recording it, or, without NOT NULL and references, a catalogue that
  // records no version (as one made elsewhere).
  virtual void CreateTables(bool without_constraints) = 0;
  // Empties the seven tables.
  virtual void ClearAll() = 0;
  virtual void Write(const TableRows& rows, const RowsWritten& progress) = 0;
  virtual void Commit() = 0;
  // Undoes everything since Begin(); a side it created is removed again.
  virtual void Rollback() noexcept = 0;
};

// What a side is, from the command line: a location or a names-file entry.
struct SideLocation {
  enum class Kind { Database, Csv, Xlsx };
  Kind kind = Kind::Database;
  std::string target;                // the file, URI, ODBC connection string or folder
  CsvText csv_text = CsvText::Utf8;  // how a CSV source's files are read
  // For a database, where the database client finds it.
  std::optional<adodb::admin::Location> database = std::nullopt;
  bool NeedsLogin() const { return database && database->IsServer(); }
  // A catalogue file, whose logins live in the file itself.
  bool IsCatalogueFile() const { return database && !database->IsServer(); }
};

// `sqlite:PATH`, `postgresql://…`, `odbc:…` (checked as a names-file line
// is: no credentials), `csv:FOLDER`, `xlsx:FILE` (a spreadsheet, written only),
// or else a name of the names file that QORN_DATASOURCES points to. Throws
// CatalogueFailure.
SideLocation ResolveSide(const std::string& argument);

enum class SideRole { Source, Target };

// Why an xlsx: FROM is refused.
inline constexpr std::string_view kXlsxIsExportOnly =
    "xlsx: is a spreadsheet export and is never read; give a spreadsheet's data as csv: "
    "(saved sheet by sheet as CSV files named after the tables)";

// Opens the side; a SQLite target that does not exist is created (and
// removed again by Rollback), a CSV target folder too; an xlsx file is
// refused as a source. The login is used for
// PostgreSQL and ODBC only.
std::unique_ptr<CopySide> OpenSide(const SideLocation& location, SideRole role,
                                   const std::string& user, const std::string& password);

}  // namespace qorn_db
