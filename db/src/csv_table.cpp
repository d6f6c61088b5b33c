// Writing and reading the CSV files of a catalogue.
#include "csv_table.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <vector>

#include "adodb/code_page.h"
#include "catalogue_failure.h"
#include "utf8_text.h"

namespace qorn_db {
namespace {

using adodb::Value;

bool NeedsQuotes(std::string_view text) {
  return text.empty() || text.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

void AppendCsvField(std::string& out, const Value& cell) {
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

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Hex of one byte for a message: "0xE4".
std::string ByteName(char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 0xF];
}

// Cuts the file's text into records of fields, each checked and in UTF-8;
// nullopt marks a field left empty (NULL), an empty string one written as "".
class CsvReader {
 public:
  CsvReader(std::string text, std::string name, CsvText mode)
      : text_(std::move(text)), name_(std::move(name)), mode_(mode) {
    if (!text_.starts_with("\xEF\xBB\xBF")) return;
    if (mode_ == CsvText::Windows1252)
      throw CatalogueFailure(name_ +
                             " begins with a UTF-8 byte-order mark: it is UTF-8 text, "
                             "read it without --encoding windows-1252");
    pos_ = 3;
  }

  // The names of the header's fields, for the messages about later records.
  void NameColumns(const std::vector<std::optional<std::string>>& header) {
    for (const auto& name : header) columns_.push_back(name.value_or(""));
  }

  // The next record, or false at the end of the file.
  bool Next(std::vector<std::optional<std::string>>& fields) {
    fields.clear();
    if (pos_ >= text_.size()) return false;
    ++line_;
    record_line_ = line_;
    for (;;) {
      fields.push_back(Field(fields.size()));
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_++];
      if (c == ',') continue;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return true;  // '\n' or '\r': the record ends
    }
  }

  // A fault of the whole record, named by the line it begins on.
  [[noreturn]] void Fail(const std::string& what) const {
    throw CatalogueFailure(name_ + " line " + std::to_string(record_line_) + ": " + what);
  }
  // A fault of one field (`column` counts from 0), named by line and column.
  [[noreturn]] void FailAt(std::size_t column, std::size_t line, const std::string& what) const {
    std::string place =
        name_ + " line " + std::to_string(line) + ", column " + std::to_string(column + 1);
    if (column < columns_.size()) place += " (" + columns_[column] + ")";
    throw CatalogueFailure(place + ": " + what);
  }
  [[noreturn]] void FailAt(std::size_t column, const std::string& what) const {
    FailAt(column, record_line_, what);
  }

 private:
  std::optional<std::string> Field(std::size_t column) {
    const std::size_t field_line = line_;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      std::string value;
      for (;;) {
        if (pos_ >= text_.size()) FailAt(column, field_line, "a quoted field is not closed");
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
        FailAt(column, line_, "text follows a quoted field");
      }
      return Checked(std::move(value), column, field_line);
    }
    const std::size_t end = std::min(text_.find_first_of(",\r\n", pos_), text_.size());
    std::string value = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (value.find('"') != std::string::npos)
      FailAt(column, field_line, "a quote inside a field that is not quoted");
    if (value.empty()) return std::nullopt;
    return Checked(std::move(value), column, field_line);
  }

  // The field's text as the catalogue will store it, or a refusal naming the
  // line of the byte at fault (a quoted field may span lines).
  std::string Checked(std::string value, std::size_t column, std::size_t field_line) const {
    if (mode_ == CsvText::CountOnly) return value;
    auto byte_place = [&](std::size_t at) {  // the line of the byte, for a field that spans lines
      return field_line +
             static_cast<std::size_t>(
                 std::count(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    };
    if (const std::size_t nul = value.find('\0'); nul != std::string::npos)
      FailAt(column, byte_place(nul),
             "byte " + std::to_string(nul + 1) + " of the field is a NUL byte");
    if (mode_ == CsvText::Windows1252) {
      value = adodb::Utf8FromWindows1252(value);
    } else if (const std::optional<std::size_t> bad = FirstFaultyUtf8(value)) {
      FailAt(
          column, byte_place(*bad),
          "byte " + std::to_string(*bad + 1) + " of the field (" + ByteName(value[*bad]) +
              ") is not UTF-8 text; a file saved in Windows-1252 reads with --encoding windows-1252");
    }
    if (value.size() > kMaxCsvFieldBytes) {
      FailAt(column, field_line,
             "the field holds " + std::to_string(value.size()) + " bytes, more than a field may (" +
                 std::to_string(kMaxCsvFieldBytes) + ")");
    }
    return value;
  }

  std::string text_;
  std::string name_;
  CsvText mode_;
  std::vector<std::string> columns_;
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
      AppendCsvField(out, row[c]);
    }
    out += "\r\n";
  }
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
  stream.close();
  if (!stream) throw CatalogueFailure("cannot write " + file.string());
}

TableRows ReadCsv(const CopyTable& table, const std::filesystem::path& file, CsvText text_kind) {
  std::ifstream stream(file, std::ios::binary | std::ios::ate);
  if (!stream) throw CatalogueFailure("cannot read " + file.string());
  std::string text(static_cast<std::size_t>(stream.tellg()), '\0');
  stream.seekg(0);
  stream.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!stream) throw CatalogueFailure("cannot read " + file.string());
  CsvReader reader(std::move(text), file.string(), text_kind);
  std::vector<std::optional<std::string>> fields;
  if (!reader.Next(fields))
    throw CatalogueFailure(file.string() + " is empty: it needs a header row");
  // Where each of the table's columns stands in the file.
  std::vector<std::size_t> position(table.columns.size(), fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string name = Lower(fields[f].value_or(""));
    std::size_t c = 0;
    while (c < table.columns.size() && table.columns[c].name != name) ++c;
    if (c == table.columns.size())
      reader.FailAt(f, "the header names no column of " + std::string(table.name) + ": " + name);
    if (position[c] != fields.size()) reader.FailAt(f, "the header names " + name + " twice");
    position[c] = f;
  }
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (position[c] == fields.size())
      reader.Fail("the header lacks the column " + std::string(table.columns[c].name));
  }
  const std::size_t width = fields.size();
  reader.NameColumns(fields);
  TableRows rows{&table, {}};
  while (reader.Next(fields)) {
    if (fields.size() == 1 && !fields[0] && width > 1)
      continue;                    // an empty line, as at the end of many files
    if (fields.size() != width) {  // named by the first column missing or too many
      reader.FailAt(
          std::min(fields.size(), width),
          std::to_string(fields.size()) + " fields where the header has " + std::to_string(width));
    }
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      auto& field = fields[position[c]];
      rows.cells.push_back(field ? Value::Text(*field) : Value::Null());
    }
  }
  return rows;
}

}  // namespace qorn_db
