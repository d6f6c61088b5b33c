// One catalogue table as a CSV file (RFC 4180): UTF-8, a header row of the
// column names, fields separated by ',' and quoted with '"' where they hold a
// separator, a quote or a line end, records ending in CR LF. An empty field
// is NULL and a quoted empty field ("") an empty text, so NULL and empty text
// both survive the file. Reading also takes LF line ends, a UTF-8 byte-order
// mark and the columns in any order, as spreadsheets and other databases
// write them.
#pragma once

#include <filesystem>

#include "copy_tables.h"

namespace qorn_db {

// Writes the rows to `file`, replacing it. Numbers are written in the
// shortest form that reads back as the same value.
void WriteCsv(const TableRows& rows, const std::filesystem::path& file);

// Reads `file` as rows of `table`: every column of the table must be in the
// header (letter case ignored), and no other. Cells come as text or NULL;
// Normalize() turns them into the columns' kinds. Throws CatalogueFailure
// naming the file and line of a fault.
TableRows ReadCsv(const CopyTable& table, const std::filesystem::path& file);

// The text of a number as WriteCsv and the checksums write it.
std::string NumberText(const adodb::Value& value);

}  // namespace qorn_db
