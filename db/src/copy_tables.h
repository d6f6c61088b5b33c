// The seven catalogue tables as `qornadmin copy` moves them: their columns and
// kinds, keys and references, the rows of one table held in memory, and what
// is compared on both sides at the end (row count and checksum). Cells are
// adodb::Value with text in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"

namespace qorn_db {

// How a column's values are held: whole numbers (ids, counts), decimals
// (the ship measures), or text (names, dates as written, one-letter codes).
enum class ColumnKind { Whole, Decimal, Text };

struct CopyColumn {
  std::string_view name;
  ColumnKind kind;
  bool required;                // the schema refuses NULL here
  std::string_view references;  // the table whose key this column names, or empty
};

struct CopyTable {
  std::string_view name;
  std::vector<CopyColumn> columns;
  std::size_t key_columns;  // the key is the first key_columns columns
};

// In the order a copy writes them: every table after those it refers to.
const std::vector<CopyTable>& CatalogueTables();
const CopyTable& TableNamed(std::string_view name);

// The rows of one table, cell after cell, text in UTF-8.
struct TableRows {
  const CopyTable* table = nullptr;
  std::vector<adodb::Value> cells;
  std::size_t rows() const {
    return table->columns.empty() ? 0 : cells.size() / table->columns.size();
  }
  std::span<const adodb::Value> row(std::size_t r) const {
    return std::span<const adodb::Value>(cells).subspan(r * table->columns.size(),
                                                        table->columns.size());
  }
};

// Turns a cell read from any source into the column's kind: whole numbers
// and decimals from numbers or their text, text from text (a number in a text
// column is written in decimal). Throws CatalogueFailure naming the table,
// the column and the row's key when a value does not fit its kind.
void Normalize(TableRows& rows);

// A row as "table (key=value, ...)" for messages.
std::string RowName(const TableRows& rows, std::size_t r);

// The rows our schema refuses: a missing required value, a key given twice,
// a reference to a row that does not exist; one line each, by table and key.
// Every table must be present, in CatalogueTables() order.
std::vector<std::string> RefusedRows(std::span<const TableRows> tables);

// Persons ordered so that each comes after the father and mother it names
// (where they are among the rows), so a target that checks each statement's
// references takes them; the other tables are returned as they are.
void OrderParentsFirst(TableRows& rows);

// What both sides of a copy are compared by.
struct TableSummary {
  std::size_t rows = 0;
  std::string checksum;  // hex digest over the rows in key order, each cell with its kind
};
TableSummary Summarize(const TableRows& rows);

// The statements creating the seven tables with their columns' kinds and
// keys but without NOT NULL or references, for copies told --lenient.
enum class SqlFlavour { Sqlite, Postgres };
std::vector<std::string> TablesWithoutConstraints(SqlFlavour flavour);

}  // namespace qorn_db
