// Recordset: a query's whole result read at Open, walked by a cursor that can
// return to the first row, its columns found by alias without regard to case.
#include <cstdint>
#include <cstring>

#include "adodb/adodb.h"
#include "ascii.h"
#include "session.h"
#include "source_watch.h"
#include "text_boundary.h"

namespace adodb {

namespace {

// An alias of up to 16 bytes as two words that, with its length, stand for
// all of its bytes: fixed-size loads, cheaper than comparing byte by byte.
struct AliasWords {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
};

AliasWords WordsOf(std::string_view alias) {
  AliasWords words;
  const char* p = alias.data();
  const std::size_t n = alias.size();
  if (n >= sizeof(std::uint64_t)) {
    std::memcpy(&words.head, p, sizeof(std::uint64_t));
    std::memcpy(&words.tail, p + n - sizeof(std::uint64_t), sizeof(std::uint64_t));
  } else if (n >= sizeof(std::uint32_t)) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + n - sizeof tail, sizeof tail);
    words.head = head;
    words.tail = tail;
  } else {
    for (std::size_t i = 0; i < n; ++i) words.head = (words.head << 8) | static_cast<unsigned char>(p[i]);
  }
  return words;
}

bool SameAlias(std::string_view lowered, std::string_view asked) {
  if (lowered.size() != asked.size()) return false;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (lowered[i] != detail::LowerAscii(asked[i])) return false;
  }
  return true;
}

}  // namespace

void Recordset::Open(std::string_view statement, std::span<const Value> values, Connection& connection) {
  Close();
  connection.ClearErrors();
  if (connection.session_ == nullptr) connection.Fail("the connection is not open");
  detail::QueryResult result;
  try {
    const detail::Utf8Statement text(statement);
    const detail::Utf8Values bound(values);
    connection.session_->Query(text.text(), bound.values(), result);
    detail::NoteAnsweredStatement();
    detail::AliasesToWindows1252(result);
  } catch (const std::exception& e) {
    connection.SessionFailed(e.what());
  }
  columns_ = std::move(result.columns);
  cells_ = std::move(result.cells);
  row_count_ = result.rows;
  row_ = 0;
  connection_ = &connection;
}

std::size_t Recordset::ColumnOf(std::string_view alias) const {
  const bool rememberable = alias.size() <= FoundAlias::longest;
  AliasWords words;
  if (rememberable) {
    words = WordsOf(alias);
    for (const FoundAlias& found : found_) {
      if (found.where == alias.data() && found.size == alias.size() && found.head == words.head &&
          found.tail == words.tail && found.column < columns_.size()) {
        return found.column;
      }
    }
  }
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (!SameAlias(columns_[c], alias)) continue;
    if (rememberable) {
      FoundAlias& slot = found_[next_found_];
      next_found_ = (next_found_ + 1) % found_.size();
      slot = FoundAlias{alias.data(), alias.size(), c, words.head, words.tail};
    }
    return c;
  }
  return columns_.size();
}

void Recordset::MoveFirst() { row_ = 0; }

void Recordset::MoveNext() {
  if (IsEOF()) {
    const std::string what = "the cursor stands after the last row";
    if (connection_ != nullptr) connection_->Fail(what);
    throw Error(what);
  }
  ++row_;
}

const Value& Recordset::Field(std::string_view alias) const {
  if (!IsEOF()) {
    const std::size_t c = ColumnOf(alias);
    if (c < columns_.size()) return cells_[row_ * columns_.size() + c];
  }
  const std::string what = IsEOF() ? "there is no current row" : "the result has no column of that alias";
  if (connection_ != nullptr) connection_->Fail(what);
  throw Error(what);
}

void Recordset::Close() noexcept {
  columns_.clear();
  cells_.clear();
  row_count_ = 0;
  row_ = 0;
  connection_ = nullptr;
  found_ = {};
  next_found_ = 0;
}

}  // namespace adodb
