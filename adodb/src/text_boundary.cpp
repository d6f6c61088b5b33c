// Conversions at the client boundary, skipped for ASCII text.
#include "text_boundary.h"

#include "windows1252.h"

namespace adodb::detail {

Utf8Statement::Utf8Statement(std::string_view windows1252) {
  if (IsAscii(windows1252)) {
    text_ = windows1252;
  } else {
    converted_ = Utf8FromWindows1252(windows1252);
    text_ = converted_;
  }
}

Utf8Values::Utf8Values(std::span<const Value> windows1252) : values_(windows1252) {
  bool needs_converting = false;
  for (const Value& v : windows1252) {
    if (v.kind() == Value::Kind::Text && !IsAscii(v.AsText())) {
      needs_converting = true;
      break;
    }
  }
  if (!needs_converting) return;
  converted_.reserve(windows1252.size());
  for (const Value& v : windows1252) {
    converted_.push_back(v.kind() == Value::Kind::Text ? Value::Text(Utf8FromWindows1252(v.AsText())) : v);
  }
  values_ = converted_;
}

void ToWindows1252(QueryResult& result) {
  for (std::string& alias : result.columns) {
    if (!IsAscii(alias)) alias = Windows1252FromUtf8(alias);
  }
  for (Value& cell : result.cells) {
    if (cell.kind() == Value::Kind::Text && !IsAscii(cell.AsText())) {
      cell = Value::Text(Windows1252FromUtf8(cell.AsText()));
    }
  }
}

}  // namespace adodb::detail
