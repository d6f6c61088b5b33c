// Recordset: a query's whole result read at Open, walked by a cursor that can
// return to the first row, its columns found by alias without regard to case.

#include "adodb/adodb.h"
#include "ascii.h"
#include "client_state.h"
#include "session.h"
#include "text_boundary.h"

namespace adodb {

namespace {

// Lowers only the asked side, so the first argument must already be in lower case: "name" matches
// an asked "NAME", but a stored "Name" would match nothing.
bool SameAlias(std::string_view lowered, std::string_view asked) {
  if (lowered.size() != asked.size()) return false;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (lowered[i] != detail::LowerAscii(asked[i])) return false;
  }
  return true;
}

}  // namespace

void Recordset::Open(std::string_view statement, std::span<const Value> values,
                     Connection& connection) {
  // Emptied before anything can fail, so a failed Open leaves no rows of the earlier result
  // behind.
  Close();
  if (connection.session_ == nullptr) connection.Fail("the connection is not open");
  detail::QueryResult result;
  try {
    const detail::Utf8Statement text(statement);
    const detail::Utf8Values bound(values);
    connection.session_->Query(text.text(), bound.values(), result);
    connection.client_->watch.NoteAnsweredStatement();
    detail::AliasesToWindows1252(result);
  } catch (const std::exception& e) {
    connection.SessionFailed(e.what());
  }
  Take(std::move(result.columns), std::move(result.cells), result.rows, connection);
}

// Also called by QueryBatch::Run. Keeps only a pointer to the connection, which must therefore
// outlive this recordset's use or be dropped by Close.
void Recordset::Take(std::vector<std::string> columns, std::vector<Value> cells, std::size_t rows,
                     Connection& connection) {
  columns_ = std::move(columns);
  cells_ = std::move(cells);
  row_count_ = rows;
  row_ = 0;
  connection_ = &connection;
}

// When two columns share an alias, the first one is found.
std::size_t Recordset::ColumnIndex(std::string_view alias) const noexcept {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (SameAlias(columns_[c], alias)) return c;
  }
  return no_column;
}

void Recordset::MoveFirst() { row_ = 0; }

void Recordset::MoveNext() {
  if (IsEOF()) {
    const std::string what = "the cursor stands after the last row";
    // After Close there is no connection to report through, so the error is then thrown directly.
    if (connection_ != nullptr) connection_->Fail(what);
    throw Error(what);
  }
  ++row_;
}

const Value& Recordset::Field(std::string_view alias) const {
  if (const Value* value = FieldAt(ColumnIndex(alias))) return *value;
  // FieldAt gives null for a missing row and for an unknown alias alike; the row is tested first,
  // so past the end even a misspelt alias is reported as no current row.
  const std::string what =
      IsEOF() ? "there is no current row" : "the result has no column of that alias";
  if (connection_ != nullptr) connection_->Fail(what);
  throw Error(what);
}

void Recordset::Close() noexcept {
  columns_.clear();
  cells_.clear();
  row_count_ = 0;
  row_ = 0;
  connection_ = nullptr;
}

}  // namespace adodb
