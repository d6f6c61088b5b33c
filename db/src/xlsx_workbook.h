// The catalogue as a spreadsheet (xlsx, through libxlsxwriter), for people
// who open it in a spreadsheet program: one sheet per table named after it,
// a bold header row of the column names that stays in view when scrolling,
// whole numbers and decimals as number cells (so a program set to German
// shows 312,5 and sums it), every text as a text cell, never a formula, even
// when it begins with = + - or @. An export only: what a spreadsheet shows is
// not the exact data (an empty text and NULL both are an empty cell); csv:
// is the exact interchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "copy_tables.h"

struct lxw_workbook;
struct lxw_format;

namespace qorn_db {

// The most characters a cell holds: the file format's limit, which
// spreadsheet programs enforce (longer texts are cut or refused on opening).
// A longer text is refused with its table, row and column, not cut.
constexpr std::size_t kMaxCellCharacters = 32767;
// The most rows a sheet holds, the header row included: the format's limit.
constexpr std::size_t kMaxSheetRows = 1048576;
// The largest whole number a number cell holds exactly (2^53; a cell is a
// double). Larger ids are refused rather than rounded.
constexpr std::int64_t kMaxExactWhole = std::int64_t{1} << 53;

// A workbook being written to `file`; nothing is on disk until Close().
class XlsxWorkbook {
 public:
  explicit XlsxWorkbook(const std::filesystem::path& file);  // throws CatalogueFailure
  ~XlsxWorkbook() noexcept;  // without Close(), discards everything and writes nothing
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // Adds the table's sheet. Throws CatalogueFailure naming the table, the
  // row's key and the column of a value no cell can hold (see above).
  void AddSheet(const TableRows& rows);
  // Writes the file. Throws CatalogueFailure; the file may then be half made.
  void Close();

 private:
  struct Discard {
    void operator()(lxw_workbook* workbook) const noexcept;
  };
  std::filesystem::path file_;
  std::unique_ptr<lxw_workbook, Discard> workbook_;
  lxw_format* header_ = nullptr;  // owned by the workbook
};

}  // namespace qorn_db
