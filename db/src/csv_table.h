// One catalogue table as a CSV file (RFC 4180): UTF-8, a header row of the
// column names, fields separated by ',' and quoted with '"' where they hold a
// separator, a quote or a line end, records ending in CR LF. An empty field
// is NULL and a quoted empty field ("") an empty text, so NULL and empty text
// both survive the file. Reading also takes LF line ends, a UTF-8 byte-order
// mark and the columns in any order, as spreadsheets and other databases
// write them; or, when told, text in Windows-1252, as a Windows spreadsheet
// saves it. Reading is strict about the text: a field that is not UTF-8 (an
// overlong form and a surrogate included), that holds a NUL byte or that is
// longer than kMaxCsvFieldBytes is refused, named by file, line and column.
#pragma once

#include <cstddef>
#include <filesystem>

#include "copy_tables.h"

namespace qorn_db {

// The longest field a file may hold, in bytes of UTF-8: the schema's texts
// have no length, but the site saves them from forms, and a form post is at
// most 1 MiB (isapihost's default --max-body-bytes), so no text the site
// wrote is longer. A longer field is a file glued into a cell or a quote
// never closed, and is refused with its place rather than stored.
constexpr std::size_t kMaxCsvFieldBytes = 1024 * 1024;

// How the bytes of a file are read.
enum class CsvText {
  Utf8,         // checked as above
  Windows1252,  // each byte its character (NUL and a longer field refused), stored as UTF-8
  CountOnly,    // as it is, unchecked: the rows a copy's target holds already are only counted
};

// Writes the rows to `file`, replacing it. Numbers are written in the
// shortest form that reads back as the same value.
void WriteCsv(const TableRows& rows, const std::filesystem::path& file);

// Reads `file` as rows of `table`: every column of the table must be in the
// header (letter case ignored), and no other. Cells come as text in UTF-8 or
// NULL; Normalize() turns them into the columns' kinds. Throws
// CatalogueFailure naming the file, the line and, where one field is at
// fault, its column ("line 3, column 2 (bezeichnung)").
TableRows ReadCsv(const CopyTable& table, const std::filesystem::path& file, CsvText text);

// One field as WriteCsv writes it: nothing for NULL, a text quoted when it
// is empty or holds a comma, a quote or a line break (quotes doubled).
void AppendCsvField(std::string& out, const adodb::Value& cell);

// The text of a number as WriteCsv and the checksums write it.
std::string NumberText(const adodb::Value& value);

}  // namespace qorn_db
