// Writing the sheets cell by cell: numbers with worksheet_write_number, text
// with worksheet_write_string, which stores a shared string and never a
// formula, whatever the text begins with.
#include "xlsx_workbook.h"

#include <xlsxwriter.h>

#include <cmath>
#include <string>

#include "catalogue_failure.h"
#include "utf8_text.h"

namespace qorn_db {
namespace {

using adodb::Value;

// Code points of well-formed UTF-8 (the cell limit counts characters).
std::size_t Characters(std::string_view utf8) {
  // Counts the bytes that are not continuation bytes (10xxxxxx), so the three bytes of a euro sign
  // count as one character.
  std::size_t count = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
  return count;
}

void Check(lxw_error error, const std::string& what) {
  if (error != LXW_NO_ERROR) throw CatalogueFailure(what + ": " + lxw_strerror(error));
}

}  // namespace

void XlsxWorkbook::Discard::operator()(lxw_workbook* workbook) const noexcept {
  lxw_workbook_free(workbook);
}

XlsxWorkbook::XlsxWorkbook(const std::filesystem::path& file) : file_(file) {
  // Owned from here on, so the workbook is freed even if the constructor throws further down, when
  // the destructor would not run.
  workbook_.reset(workbook_new(file.c_str()));
  if (!workbook_) throw CatalogueFailure("cannot start the workbook " + file.string());
  header_ = workbook_add_format(workbook_.get());
  if (header_ == nullptr) throw CatalogueFailure("cannot start the workbook " + file.string());
  format_set_bold(header_);
}

XlsxWorkbook::~XlsxWorkbook() noexcept = default;

void XlsxWorkbook::AddSheet(const TableRows& rows) {
  const CopyTable& table = *rows.table;
  const std::string name(table.name);
  // The added row is the header, which leaves room for 1048575 rows of data.
  if (rows.rows() + 1 > kMaxSheetRows)
    throw CatalogueFailure(name + " has " + std::to_string(rows.rows()) +
                           " rows, more than a sheet holds (" + std::to_string(kMaxSheetRows - 1) +
                           ")");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook_.get(), name.c_str());
  if (sheet == nullptr) throw CatalogueFailure("cannot add the sheet " + name);
  const std::string writing = "cannot write the sheet " + name;
  for (std::size_t c = 0; c < table.columns.size(); ++c)
    Check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                 std::string(table.columns[c].name).c_str(), header_),
          writing);
  worksheet_freeze_panes(sheet, 1, 0);  // the header row stays in view

  for (std::size_t r = 0; r < rows.rows(); ++r) {
    const auto row = rows.row(r);
    // Row 0 holds the header, so data row r lands in sheet row r + 1.
    const auto at = static_cast<lxw_row_t>(r + 1);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const Value& cell = row[c];
      const auto column = static_cast<lxw_col_t>(c);
      // Always throws, so no check below needs a break or return after calling it.
      auto refuse = [&](const std::string& what) {
        throw CatalogueFailure(RowName(rows, r) + ": " + std::string(table.columns[c].name) + " " +
                               what);
      };
      switch (cell.kind()) {
        case Value::Kind::Null: break;  // an empty cell
        case Value::Kind::Integer:
        case Value::Kind::Real: {
          const double number = cell.AsReal();
          if (!std::isfinite(number)) refuse("is no finite number, which no number cell holds");
          // Tested on the integer itself, because the double may already be rounded: 2^53 + 1
          // would become 2^53 and pass. 2^53 itself is still accepted, as is its negative.
          if (cell.kind() == Value::Kind::Integer &&
              (cell.AsInteger() > kMaxExactWhole || cell.AsInteger() < -kMaxExactWhole))
            refuse("is larger than a number cell holds exactly (2^53)");
          Check(worksheet_write_number(sheet, at, column, number, nullptr), writing);
          break;
        }
        case Value::Kind::Text:
          // This comes before the other two uses of the text: Characters counts correctly only on
          // well-formed UTF-8, and worksheet_write_string takes a C string, which would end at the
          // first NUL byte and silently lose the rest.
          if (!IsUtf8(cell.AsText()) || cell.AsText().find('\0') != std::string::npos)
            refuse("is no UTF-8 text without NUL bytes, which is all a cell holds");
          if (Characters(cell.AsText()) > kMaxCellCharacters)
            refuse("holds more than the " + std::to_string(kMaxCellCharacters) +
                   " characters a spreadsheet cell holds; copy to csv: for the whole text");
          Check(worksheet_write_string(sheet, at, column, cell.AsText().c_str(), nullptr), writing);
          break;
      }
    }
  }
}

void XlsxWorkbook::Close() {
  // workbook_close frees the workbook whatever it answers.
  const lxw_error error = workbook_close(workbook_.release());
  Check(error, "cannot write " + file_.string());
}

}  // namespace qorn_db
