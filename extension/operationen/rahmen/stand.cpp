// Reading a record's stored state and its version.
#include "operationen/rahmen/stand.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace operationen {
namespace {

// A number as every backend's value of it is written: a whole number in
// decimal, any other in the shortest form that reads back as the same double.
std::string NumberText(double number) {
  char digits[32];
  if (std::trunc(number) == number && std::fabs(number) < 9.2e18) {
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(number));
    return std::string(digits, end.ptr);
  }
  const auto end = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, end.ptr);
}

// FNV-1a over 64 bits: a change of any value changes it all but certainly,
// and it needs no key, so that every host and platform serving one catalogue
// computes the same version. It guards against a lost update, not against a
// forger: whoever could forge a version may save the record anyway.
class Fnv1a {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ULL;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::optional<std::string> StateText(const adodb::Value& value) {
  switch (value.kind()) {
    case adodb::Value::Kind::Null: return std::nullopt;
    case adodb::Value::Kind::Integer: return std::to_string(value.AsInteger());
    case adodb::Value::Kind::Real: return NumberText(value.AsReal());
    case adodb::Value::Kind::Text: return value.AsText();
  }
  return std::nullopt;
}

namespace {

// The link values of STATE, one per link table, from LINKS, the opened
// links query; false when a row cannot be read.
bool AppendLinks(RecordState& state, Query& links, const StateQueries& queries) {
  const std::size_t first_link = state.values.size();
  state.values.resize(first_link + queries.links.size());
  if (queries.links.empty()) return true;
  for (links.MoveFirst(); !links.AtEnd(); links.MoveNext()) {
    const std::string table = links.ColumnText("spalte");
    for (std::size_t i = 0; i < queries.links.size(); ++i) {
      if (queries.links[i] != table) continue;
      const adodb::Value* linked = links.Field("nr");
      if (linked == nullptr) return false;
      std::optional<std::string>& numbers_text = state.values[first_link + i];
      if (numbers_text) *numbers_text += ' ';
      else numbers_text.emplace();
      *numbers_text += StateText(*linked).value_or(std::string());
    }
  }
  return true;
}

}  // namespace

std::optional<RecordState> ReadRecordState(Database& database, const StateQueries& queries,
                                           const Bound& number, Hold hold) {
  Query held(database), row(database), links(database);
  {
    QueryGroup group(database);
    if (hold == Hold::Row) group.Add(held, queries.hold_statement, {number});
    group.Add(row, queries.row_query, {number});
    if (!queries.links.empty()) group.Add(links, queries.links_query, {number, number});
    group.Run();
  }
  if ((hold == Hold::Row && !held.IsOpen()) || !row.IsOpen() ||
      (!queries.links.empty() && !links.IsOpen()))
    return std::nullopt;
  RecordState state;
  if (row.CountRecords() == 0) return state;
  row.MoveFirst();
  for (const std::string_view column : queries.columns) {
    const adodb::Value* value = row.Field(column);
    if (value == nullptr) return std::nullopt;
    state.values.push_back(StateText(*value));
  }
  if (!AppendLinks(state, links, queries)) return std::nullopt;
  return state;
}

std::string StateVersion(const RecordState& state) {
  Fnv1a digest;
  for (const std::optional<std::string>& value : state.values) {
    // Each value with its length, so that no two states run together alike.
    if (!value) {
      digest.Add("N");
      continue;
    }
    digest.Add("T");
    digest.Add(std::to_string(value->size()));
    digest.Add(":");
    digest.Add(*value);
  }
  char hex[17];
  constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t bits = digest.value();
  for (int i = 15; i >= 0; --i, bits >>= 4) hex[i] = kDigits[bits & 0xF];
  hex[16] = '\0';
  return hex;
}

std::string ShownVersion(Database& database, const StateQueries& queries, const Query& shown,
                         const Bound& number) {
  if (!database.InBrowserScope()) return {};
  RecordState state;
  for (const std::string_view alias : queries.shown_aliases) {
    const adodb::Value* value = shown.Field(alias);
    if (value == nullptr) return {};
    state.values.push_back(StateText(*value));
  }
  Query links(database);
  if (!queries.links.empty() && !links.Open(queries.links_query, {number, number})) return {};
  if (!AppendLinks(state, links, queries)) return {};
  return StateVersion(state);
}

void VersionField(Page& page, std::string_view version) {
  if (!version.empty()) HiddenInput(page, parameter::StandFeld, version);
}

}  // namespace operationen
