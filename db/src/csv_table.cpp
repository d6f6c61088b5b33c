// Writing and reading the CSV files of a catalogue.
#include "csv_table.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <vector>

#include "sqlite_handle.h"

namespace qorn_db {
namespace {

using adodb::Value;

bool NeedsQuotes(std::string_view text) {
  return text.empty() || text.find_first_of(",\"\r\n") != std::string_view::npos;
}

void WriteField(std::string& out, const Value& cell) {
  if (cell.IsNull()) return;
  if (cell.kind() != Value::Kind::Text) {
    out += NumberText(cell);
    return;
  }
  const std::string& text = cell.AsText();
  if (!NeedsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Cuts the file's text into records of fields; nullopt marks a field left
// empty (NULL), an empty string one written as "".
class CsvReader {
 public:
  CsvReader(std::string text, std::string name) : text_(std::move(text)), name_(std::move(name)) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  // The next record, or false at the end of the file.
  bool Next(std::vector<std::optional<std::string>>& fields) {
    fields.clear();
    if (pos_ >= text_.size()) return false;
    ++line_;
    record_line_ = line_;
    for (;;) {
      fields.push_back(Field());
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_++];
      if (c == ',') continue;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return true;  // '\n' or '\r': the record ends
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw CatalogueFailure(name_ + " line " + std::to_string(record_line_) + ": " + what);
  }

 private:
  std::optional<std::string> Field() {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      std::string value;
      for (;;) {
        if (pos_ >= text_.size()) Fail("a quoted field is not closed");
        const char c = text_[pos_++];
        if (c == '"') {
          if (pos_ < text_.size() && text_[pos_] == '"') {
            value += '"';
            ++pos_;
            continue;
          }
          break;
        }
        if (c == '\n') ++line_;
        value += c;
      }
      if (pos_ < text_.size() && text_.find_first_of(",\r\n", pos_) != pos_) {
        Fail("text follows a quoted field");
      }
      return value;
    }
    const std::size_t end = std::min(text_.find_first_of(",\r\n", pos_), text_.size());
    std::string value = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (value.find('"') != std::string::npos) Fail("a quote inside a field that is not quoted");
    if (value.empty()) return std::nullopt;
    return value;
  }

  std::string text_;
  std::string name_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  std::size_t record_line_ = 0;
};

}  // namespace

std::string NumberText(const Value& value) {
  char buffer[32];
  const auto end = value.kind() == Value::Kind::Integer
                       ? std::to_chars(buffer, buffer + sizeof buffer, value.AsInteger()).ptr
                       : std::to_chars(buffer, buffer + sizeof buffer, value.AsReal()).ptr;
  return std::string(buffer, end);
}

void WriteCsv(const TableRows& rows, const std::filesystem::path& file) {
  std::string out;
  const auto& columns = rows.table->columns;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out += ',';
    out += columns[c].name;
  }
  out += "\r\n";
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    const auto row = rows.row(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += ',';
      WriteField(out, row[c]);
    }
    out += "\r\n";
  }
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
  stream.close();
  if (!stream) throw CatalogueFailure("cannot write " + file.string());
}

TableRows ReadCsv(const CopyTable& table, const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary | std::ios::ate);
  if (!stream) throw CatalogueFailure("cannot read " + file.string());
  std::string text(static_cast<std::size_t>(stream.tellg()), '\0');
  stream.seekg(0);
  stream.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!stream) throw CatalogueFailure("cannot read " + file.string());
  CsvReader reader(std::move(text), file.string());
  std::vector<std::optional<std::string>> fields;
  if (!reader.Next(fields)) throw CatalogueFailure(file.string() + " is empty: it needs a header row");
  // Where each of the table's columns stands in the file.
  std::vector<std::size_t> position(table.columns.size(), fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string name = Lower(fields[f].value_or(""));
    std::size_t c = 0;
    while (c < table.columns.size() && table.columns[c].name != name) ++c;
    if (c == table.columns.size()) reader.Fail("the header names no column of " + std::string(table.name) + ": " + name);
    if (position[c] != fields.size()) reader.Fail("the header names " + name + " twice");
    position[c] = f;
  }
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (position[c] == fields.size()) reader.Fail("the header lacks the column " + std::string(table.columns[c].name));
  }
  const std::size_t width = fields.size();
  TableRows rows{&table, {}};
  while (reader.Next(fields)) {
    if (fields.size() == 1 && !fields[0] && width > 1) continue;  // an empty line, as at the end of many files
    if (fields.size() != width) {
      reader.Fail(std::to_string(fields.size()) + " fields where the header has " + std::to_string(width));
    }
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      auto& field = fields[position[c]];
      rows.cells.push_back(field ? Value::Text(*field) : Value::Null());
    }
  }
  return rows;
}

}  // namespace qorn_db
