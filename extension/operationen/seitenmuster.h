// The branch every record page takes on the number of rows its query found:
// a line for none, the one record at once, or, on the search pages, a result
// list of every row (the pages reached by number show nothing for several).
#pragma once

#include <cstddef>
#include <string_view>

#include "operationen/datenbank.h"
#include "operationen/fragmente.h"

namespace operationen {

enum class SeveralRows { List, Nothing };

template <typename OneRecord, typename ResultRow>
void ShowRecords(Page& page, Query& query, SeveralRows several, OneRecord&& one_record,
                 ResultRow&& result_row, std::string_view none_line = NoEntriesLine) {
  const std::size_t rows = query.CountRecords();
  if (rows == 0) {
    page += none_line;
    return;
  }
  if (rows == 1) {
    query.MoveFirst();
    one_record(page, query);
    return;
  }
  if (several == SeveralRows::Nothing) return;
  page += TableOpen;
  for (query.MoveFirst(); !query.AtEnd(); query.MoveNext()) result_row(page, query);
  page += TableClose;
}

// A detail row whose value is one column of the current row, in the given form.
inline void ColumnRow(Page& page, std::string_view label, const Query& row, std::string_view alias,
                      Form form = Form::Text, RowWidth width = RowWidth::Normal) {
  DetailRowOpen(page, label, width);
  row.AppendColumn(page, alias, form);
  DetailRowClose(page);
}

// The containment pattern of every name search: the search text anywhere in the name.
inline std::string ContainmentPattern(std::string_view search_text) {
  std::string pattern = "%";
  pattern += search_text;
  pattern += '%';
  return pattern;
}

}  // namespace operationen
