// The catalogue's tables for copying, and the checks and sums over their rows.
#include "copy_tables.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "catalogue_failure.h"

namespace qorn_db {
namespace {

using adodb::Value;

// Short names for the column kinds keep the table definitions below readable as one line per
// column.
constexpr ColumnKind W = ColumnKind::Whole, D = ColumnKind::Decimal, T = ColumnKind::Text;

// Bytes of the per-table checksum: enough that two different tables never
// give the same one by chance.
constexpr std::size_t kChecksumBytes = 16;

// Numbers go through std::to_chars, which ignores the locale and gives the shortest digits that
// read back to the same value, so 2.5 is written "2.5" on any machine. The 32 characters hold the
// longest 64-bit integer (20) and the longest shortest-form double (24).
std::string Written(const Value& v) {
  char buffer[32];
  switch (v.kind()) {
    case Value::Kind::Null: return "NULL";
    case Value::Kind::Integer: {
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, v.AsInteger()).ptr;
      return std::string(buffer, end);
    }
    case Value::Kind::Real: {
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, v.AsReal()).ptr;
      return std::string(buffer, end);
    }
    case Value::Kind::Text: return v.AsText();
  }
  return {};
}

// The whole text must be consumed, so "12 ", "12.0" and an empty text all fail, as does a number
// outside 64 bits. std::from_chars accepts a leading minus but no plus, hence the plus is dropped
// first.
bool ParseWhole(std::string_view text, std::int64_t& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Works like ParseWhole, with the point as the decimal sign in every locale: "3,5" stops at the
// comma and fails. std::from_chars also reads "inf" and "nan", which the isfinite test turns away.
bool ParseDecimal(std::string_view text, double& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// The key of row r as one comparable text.
std::string KeyOf(const TableRows& rows, std::size_t r) {
  // A separator follows each key part, so that the pairs (1, 23) and (12, 3) do not both become
  // "123".
  std::string key;
  const auto row = rows.row(r);
  for (std::size_t c = 0; c < rows.table->key_columns; ++c) {
    key += Written(row[c]);
    key += '\x1f';
  }
  return key;
}

}  // namespace

// Each column gives its name, kind, whether it is required, and the table it references (empty for
// none); the number after the columns says how many leading columns form the key. A referenced
// table stands before the tables that point to it, or is the table itself, as with vater and
// mutter. Column positions matter: OrderParentsFirst addresses two columns of personen by number.
const std::vector<CopyTable>& CatalogueTables() {
  static const std::vector<CopyTable> tables = {
      {"planeten",
       {{"planet_id", W, true, ""},
        {"bezeichnung", T, true, ""},
        {"klasse", T, false, ""},
        {"quadrant", T, false, ""},
        {"klima", T, false, ""},
        {"monde", W, false, ""}},
       1},
      {"rassen",
       {{"rasse_id", W, true, ""},
        {"bezeichnung", T, false, ""},
        {"typ", T, false, ""},
        {"heimatwelt", W, true, "planeten"},
        {"merkmale", T, false, ""}},
       1},
      {"personen",
       {{"person_no", W, true, ""},
        {"name", T, true, ""},
        {"vorname", T, false, ""},
        {"rasse1", W, true, "rassen"},
        {"rasse2", W, true, "rassen"},
        {"geschlecht", T, false, ""},
        {"geburtsdatum", T, false, ""},
        {"todesdatum", T, false, ""},
        {"rang", T, false, ""},
        {"taetigkeit", T, false, ""},
        {"vater", W, true, "personen"},
        {"mutter", W, true, "personen"},
        {"familienstand", T, false, ""},
        {"bemerkung", T, false, ""}},
       1},
      {"klassen",
       {{"klasse_id", W, true, ""},
        {"bezeichnung", T, false, ""},
        {"typ", T, false, ""},
        {"besatzung", W, false, ""},
        {"laenge", D, false, ""},
        {"breite", D, false, ""},
        {"hoehe", D, false, ""},
        {"masse", W, false, ""},
        {"hoechstgeschw", D, false, ""},
        {"betreiber", T, false, ""},
        {"besonderheit", T, false, ""}},
       1},
      {"raumschiffe",
       {{"raumschiff_no", W, true, ""},
        {"bezeichnung", T, false, ""},
        {"reg_no", T, false, ""},
        {"indienststellung", T, false, ""},
        {"status", T, false, ""},
        {"bemerkung", T, false, ""},
        {"klasse", W, false, "klassen"},
        {"captain", W, true, "personen"}},
       1},
      {"geschwister", {{"person_no", W, true, "personen"}, {"brusch", W, true, "personen"}}, 2},
      {"ehepartner", {{"person_no", W, true, "personen"}, {"partner", W, true, "personen"}}, 2},
  };
  return tables;
}

// The reference points into the static list of CatalogueTables, so it stays valid while the
// program runs.
const CopyTable& TableNamed(std::string_view name) {
  for (const CopyTable& table : CatalogueTables()) {
    if (table.name == name) return table;
  }
  throw CatalogueFailure("no catalogue table " + std::string(name));
}

// Names a row by its key for messages, for example "geschwister (person_no=3, brusch=7)". A
// missing key part shows as NULL, so it also works for rows refused for lacking their key.
std::string RowName(const TableRows& rows, std::size_t r) {
  std::string out = std::string(rows.table->name) + " (";
  const auto row = rows.row(r);
  for (std::size_t c = 0; c < rows.table->key_columns; ++c) {
    if (c > 0) out += ", ";
    out += std::string(rows.table->columns[c].name) + "=" + Written(row[c]);
  }
  return out + ")";
}

// Converts the cells in place to the kind their column declares, so that the functions below can
// take keys and references as integers and equal data from different sources sums alike. It throws
// at the first cell that does not fit, with the cells before it already converted.
void Normalize(TableRows& rows) {
  const std::size_t width = rows.table->columns.size();
  for (std::size_t i = 0; i < rows.cells.size(); ++i) {
    Value& cell = rows.cells[i];
    // Null fits every kind here; RefusedRows reports it where the column is required.
    if (cell.IsNull()) continue;
    // Cells lie row after row in one vector. With the 14 columns of personen, cell 31 is row 2,
    // column 3, which is rasse1.
    const CopyColumn& column = rows.table->columns[i % width];
    auto refuse = [&](const char* what) {
      throw CatalogueFailure(RowName(rows, i / width) + ": " + std::string(column.name) + " " +
                             what);
    };
    switch (column.kind) {
      case ColumnKind::Whole: {
        std::int64_t whole = 0;
        if (cell.kind() == Value::Kind::Integer) break;
        if (cell.kind() == Value::Kind::Real) {
          const double d = cell.AsReal();
          // NaN fails the first comparison and infinity the second. The bound lies below 2^63
          // (about 9.22e18), so the cast that follows cannot overflow.
          if (d != std::floor(d) || std::fabs(d) > 9.0e18) refuse("is not a whole number");
          cell = Value::Integer(static_cast<std::int64_t>(d));
        } else if (ParseWhole(cell.AsText(), whole)) {
          cell = Value::Integer(whole);
        } else {
          refuse("is not a whole number");
        }
        break;
      }
      case ColumnKind::Decimal: {
        double d = 0;
        if (cell.kind() == Value::Kind::Integer) {
          cell = Value::Real(cell.AsReal());
        } else if (cell.kind() == Value::Kind::Text) {
          if (!ParseDecimal(cell.AsText(), d)) refuse("is not a number");
          cell = Value::Real(d);
        }
        break;
      }
      case ColumnKind::Text:
        // A source may hold a number where text is declared; the integer 1701 and the real 1701.0
        // both become "1701".
        if (cell.kind() != Value::Kind::Text) cell = Value::Text(Written(cell));
        break;
    }
  }
}

// Gathers every problem instead of stopping at the first; an empty result means the rows passed.
// The first pass checks required cells and keys and collects the key numbers, the second looks up
// references. They are separate because a row may reference a later row of its own table. A
// referenced table must be among those passed in, or all references to it are refused.
std::vector<std::string> RefusedRows(std::span<const TableRows> tables) {
  std::map<std::string_view, std::unordered_set<std::int64_t>> keys;  // single-column keys by table
  std::vector<std::string> refused;
  for (const TableRows& rows : tables) {
    std::unordered_set<std::string> seen;
    auto& own = keys[rows.table->name];
    for (std::size_t r = 0; r < rows.rows(); ++r) {
      const auto row = rows.row(r);
      bool key_missing = false;
      for (std::size_t c = 0; c < rows.table->columns.size(); ++c) {
        const CopyColumn& column = rows.table->columns[c];
        if (column.required && row[c].IsNull()) {
          refused.push_back(RowName(rows, r) + ": " + std::string(column.name) + " is missing");
          if (c < rows.table->key_columns) key_missing = true;
        }
      }
      // Without this, two rows lacking their key would also be reported as duplicates, since both
      // read "NULL".
      if (key_missing) continue;
      if (!seen.insert(KeyOf(rows, r)).second)
        refused.push_back(RowName(rows, r) + ": the key is given twice");
      // References name a single number, so only tables with a one-column key can be their target.
      if (rows.table->key_columns == 1) own.insert(row[0].AsInteger());
    }
  }
  for (const TableRows& rows : tables) {
    for (std::size_t r = 0; r < rows.rows(); ++r) {
      const auto row = rows.row(r);
      for (std::size_t c = 0; c < rows.table->columns.size(); ++c) {
        const CopyColumn& column = rows.table->columns[c];
        if (column.references.empty() || row[c].IsNull()) continue;
        if (!keys[column.references].contains(row[c].AsInteger())) {
          refused.push_back(RowName(rows, r) + ": " + std::string(column.name) + "=" +
                            Written(row[c]) + " names no row of " + std::string(column.references));
        }
      }
    }
  }
  return refused;
}

// Places each person after the parents found in the same rows, by a depth-first walk. If row 0 has
// row 1 as vater, row 0 is pushed, then row 1 above it; row 1 is placed first, giving the order 1,
// 0. Other tables return untouched, as only personen references itself.
void OrderParentsFirst(TableRows& rows) {
  if (rows.table->name != "personen") return;
  const std::size_t width = rows.table->columns.size();
  const std::size_t n = rows.rows();
  constexpr std::size_t vater = 10, mutter = 11;  // the parent columns of personen
  std::unordered_map<std::int64_t, std::size_t> index;
  for (std::size_t r = 0; r < n; ++r) {
    // With a repeated number, emplace keeps the first row. Rows without a number are not indexed
    // but are still placed.
    if (!rows.cells[r * width].IsNull()) index.emplace(rows.cells[r * width].AsInteger(), r);
  }
  std::vector<std::uint8_t> state(n, 0);  // 0 not placed, 1 being placed, 2 placed
  std::vector<std::size_t> order;
  order.reserve(n);
  // Without recursion: a long line of ancestors must not exhaust the stack.
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < n; ++start) {
    if (state[start] != 0) continue;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t r = stack.back();
      if (state[r] == 0) {
        state[r] = 1;
        for (std::size_t parent_column : {vater, mutter}) {
          const Value& parent = rows.cells[r * width + parent_column];
          if (parent.IsNull()) continue;
          const auto found = index.find(parent.AsInteger());
          // A parent in state 1 is a descendant of this row too, or the row itself. Skipping it
          // ends the loop in such a circle, where one row then necessarily precedes its parent.
          if (found != index.end() && state[found->second] == 0) stack.push_back(found->second);
        }
        // The row stays on the stack beneath its parents and is placed when it surfaces again.
        continue;
      }
      stack.pop_back();
      // A row can be on the stack twice, for instance as a parent of two people; the later copy is
      // found in state 2 and just dropped.
      if (state[r] == 1) {
        state[r] = 2;
        order.push_back(r);
      }
    }
  }
  std::vector<Value> ordered;
  ordered.reserve(rows.cells.size());
  for (std::size_t r : order) {
    // Each row occurs exactly once in the order, so no cell is moved from twice.
    for (std::size_t c = 0; c < width; ++c) ordered.push_back(std::move(rows.cells[r * width + c]));
  }
  rows.cells = std::move(ordered);
}

// Sums the rows in key order through an index, leaving them as they are, so two sides that return
// the same rows in different orders get the same checksum. The keys must be unique for that order
// to be settled.
TableSummary Summarize(const TableRows& rows) {
  std::vector<std::size_t> order(rows.rows());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  const std::size_t key_columns = rows.table->key_columns;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto x = rows.row(a), y = rows.row(b);
    for (std::size_t c = 0; c < key_columns; ++c) {
      if (x[c].AsInteger() != y[c].AsInteger()) return x[c].AsInteger() < y[c].AsInteger();
    }
    return false;
  });
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw CatalogueFailure("libsodium does not start");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kChecksumBytes);
  std::string piece;
  for (std::size_t r : order) {
    for (const Value& cell : rows.row(r)) {
      // Each cell with its kind and length, so no two rows run together alike.
      static constexpr char kLetters[] = {'n', 'i', 'r', 't'};  // by Value::Kind
      // The kind's number picks the letter, so the letters must follow the order of the enum.
      piece.assign(1, kLetters[static_cast<int>(cell.kind())]);
      if (cell.IsNumber()) piece.append(Written(cell));
      const std::string& text = cell.AsText();
      // The text "ab" goes in as "t2:ab", the integer 42 as "i420:" and null as "n0:". The length
      // keeps "1","23" apart from "12","3". The kind counts too: 5 as integer and "5" as text sum
      // differently.
      piece.append(std::to_string(cell.kind() == Value::Kind::Text ? text.size() : 0));
      piece.push_back(':');
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                                piece.size());
      if (cell.kind() == Value::Kind::Text) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
      }
    }
  }
  unsigned char digest[kChecksumBytes];
  crypto_generichash_final(&state, digest, sizeof digest);
  // Two hex digits for each byte, and the terminating zero that sodium_bin2hex writes.
  char hex[kChecksumBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return TableSummary{rows.rows(), hex};
}

// Builds one CREATE TABLE per table, leaving out the required flags and references but keeping the
// primary key. For SQLite, geschwister becomes "CREATE TABLE geschwister (person_no INTEGER,
// brusch INTEGER, PRIMARY KEY (person_no, brusch)) STRICT".
std::vector<std::string> TablesWithoutConstraints(SqlFlavour flavour) {
  std::vector<std::string> statements;
  for (const CopyTable& table : CatalogueTables()) {
    std::string sql = "CREATE TABLE " + std::string(table.name) + " (";
    for (const CopyColumn& column : table.columns) {
      sql += std::string(column.name) + " ";
      switch (column.kind) {
        case ColumnKind::Whole:
          // Nineteen digits hold every 64-bit integer.
          sql += flavour == SqlFlavour::Sqlite ? "INTEGER" : "numeric(19)";
          break;
        case ColumnKind::Decimal:
          sql += flavour == SqlFlavour::Sqlite ? "REAL" : "numeric(12,3)";
          break;
        case ColumnKind::Text: sql += flavour == SqlFlavour::Sqlite ? "TEXT" : "text"; break;
      }
      // The comma is right after the last column as well, because the key clause follows.
      sql += ", ";
    }
    sql += "PRIMARY KEY (";
    for (std::size_t c = 0; c < table.key_columns; ++c) {
      if (c > 0) sql += ", ";
      sql += table.columns[c].name;
    }
    sql += "))";
    // STRICT makes SQLite enforce the declared column types, which it otherwise treats as a
    // preference.
    if (flavour == SqlFlavour::Sqlite) sql += " STRICT";
    statements.push_back(std::move(sql));
  }
  return statements;
}

}  // namespace qorn_db
