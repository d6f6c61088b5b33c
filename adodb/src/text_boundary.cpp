// Conversions at the client boundary, skipped for ASCII text.
#include "text_boundary.h"

#include "windows1252.h"

namespace adodb::detail {
namespace {

// Names and titles, most texts of a result, fit a buffer of this size on the stack.
constexpr std::size_t short_text = 128;

}  // namespace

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
    converted_.push_back(
        v.kind() == Value::Kind::Text ? Value::Text(Utf8FromWindows1252(v.AsText())) : v);
  }
  values_ = converted_;
}

void CellWriter::AppendText(std::vector<Value>& cells, std::string_view utf8) {
  Value& cell = cells.emplace_back();
  cell.kind_ = Value::Kind::Text;
  const std::size_t ascii = AsciiPrefixLength(utf8);
  if (ascii == utf8.size()) {
    cell.text_.assign(utf8.data(), utf8.size());
    return;
  }
  if (utf8.size() <= short_text) {  // converted on the stack, then copied once into the cell
    char converted[short_text];
    cell.text_.assign(converted, Windows1252FromUtf8(utf8, converted, ascii));
    return;
  }
  cell.text_.resize(utf8.size());
  cell.text_.resize(Windows1252FromUtf8(utf8, cell.text_.data(), ascii));
}

void AliasesToWindows1252(QueryResult& result) {
  for (std::string& alias : result.columns) {
    if (!IsAscii(alias)) alias = Windows1252FromUtf8(alias);
  }
}

}  // namespace adodb::detail
