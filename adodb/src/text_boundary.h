// The Windows-1252 side of the client meets the UTF-8 side of the backends
// here: statement texts and bound values on the way in, result text on the
// way out. Pure ASCII, the common case, passes without a copy on the way in
// and with one plain copy on the way out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"
#include "session.h"

namespace adodb::detail {

// A statement text in UTF-8, borrowed when it is ASCII already.
class Utf8Statement {
 public:
  explicit Utf8Statement(std::string_view windows1252);
  std::string_view text() const { return text_; }

 private:
  std::string converted_;
  std::string_view text_;
};

// Bound values in UTF-8, borrowed when no text among them needs converting.
class Utf8Values {
 public:
  explicit Utf8Values(std::span<const Value> windows1252);
  std::span<const Value> values() const { return values_; }

 private:
  std::vector<Value> converted_;
  std::span<const Value> values_;
};

// Result cells built in place at the end of the list, as a backend reads
// them: a page's lists hold thousands of cells, so no temporary Value or
// string stands between the database's bytes and the cell.
struct CellWriter {
  static void AppendNull(std::vector<Value>& cells) { cells.emplace_back(); }
  static void AppendInteger(std::vector<Value>& cells, std::int64_t v) {
    Value& cell = cells.emplace_back();
    cell.kind_ = Value::Kind::Integer;
    cell.integer_ = v;
  }
  static void AppendReal(std::vector<Value>& cells, double v) {
    Value& cell = cells.emplace_back();
    cell.kind_ = Value::Kind::Real;
    cell.real_ = v;
  }
  // UTF-8 from the database, stored in Windows-1252 as it is copied.
  static void AppendText(std::vector<Value>& cells, std::string_view utf8);
  // The same, or the UTF-8 as it is when `keep_utf8` (Session::KeepUtf8Text).
  static void AppendText(std::vector<Value>& cells, std::string_view utf8, bool keep_utf8) {
    if (!keep_utf8) return AppendText(cells, utf8);
    Value& cell = cells.emplace_back();
    cell.kind_ = Value::Kind::Text;
    cell.text_.assign(utf8.data(), utf8.size());
  }
};

// Turns the result's aliases into Windows-1252 in place (its cells are
// converted as they are read).
void AliasesToWindows1252(QueryResult& result);

}  // namespace adodb::detail
