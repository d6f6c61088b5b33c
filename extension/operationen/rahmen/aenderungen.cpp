// The rows of the change history and the notice of a catalogue without one.
#include "operationen/rahmen/aenderungen.h"
#include "operationen/rahmen/ohne_aenderungen.h"

#include <chrono>
#include <cstdio>

#include "catalogue_versions.h"
#include "operationen/anmeldung/anmeldeprotokoll.h"

namespace operationen {
namespace {

// The seven placeholders are filled by position in AppendHistoryRows, so the column order here and
// the value order there must change together.
constexpr std::string_view kInsertHistoryRow =
    "insert into aenderungen (zeit, nutzer, art, nummer, spalte, alt, neu) "
    "values (?, ?, ?, ?, ?, ?, ?)";

// Only a missing value becomes NULL; an empty string stays empty text, unlike Bound::TextOrNull,
// which turns it into NULL.
Bound TextOrNull(const std::optional<std::string>& text) {
  return text ? Bound::Text(*text) : Bound::Null();
}

// Two digits, or four for the year.
void AppendPadded(std::string& out, long long number, std::size_t width) {
  const std::string digits = std::to_string(number);
  // Pads but never cuts: 7 at width 2 gives 07, while a longer number keeps all its digits.
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

bool KeepsHistory(const adodb::Connection& connection) {
  return connection.CatalogueVersion() >= qorn_schema::kHistoryVersion;
}

std::string HistoryTime() {
  using namespace std::chrono;
  // The clock is read once and both date and time derive from that value, so they cannot disagree
  // around midnight.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  // What remains after whole days is the time since midnight: 3661 seconds give 01:01:01.
  const hh_mm_ss time(now - day);
  std::string text;
  AppendPadded(text, static_cast<int>(date.year()), 4);
  text += '-';
  AppendPadded(text, static_cast<unsigned>(date.month()), 2);
  text += '-';
  AppendPadded(text, static_cast<unsigned>(date.day()), 2);
  text += ' ';
  AppendPadded(text, time.hours().count(), 2);
  text += ':';
  AppendPadded(text, time.minutes().count(), 2);
  text += ':';
  AppendPadded(text, time.seconds().count(), 2);
  return text;
}

void AppendHistoryRows(std::vector<Statement>& statements, const StateQueries& queries,
                       const Bound& number, const RecordState& before, const RecordState& after,
                       std::string_view user, std::string_view time) {
  // A state lists the column values first and the link values after them: with five columns, index
  // 4 is the last column and index 5 is links[0].
  const auto column_name = [&queries](std::size_t i) {
    return i < queries.columns.size() ? queries.columns[i]
                                      : queries.links[i - queries.columns.size()];
  };
  for (std::size_t i = 0; i < before.values.size() && i < after.values.size(); ++i) {
    // Two missing values count as equal, but a missing value and an empty string differ and get a
    // row.
    if (before.values[i] == after.values[i]) continue;
    statements.push_back(
        {kInsertHistoryRow,
         {Bound::Text(time), Bound::Text(user), Bound::Text(queries.kind), number,
          Bound::Text(column_name(i)), TextOrNull(before.values[i]), TextOrNull(after.values[i])}});
  }
}

void HistoryNotices::NoteWithoutHistory(std::string_view data_source) {
  {
    // The lock covers test and insertion together, so of several threads with the same source just
    // one goes on; it is released before the write.
    std::lock_guard lock(lock_);
    if (!told_.emplace(data_source).second) return;
  }
  // One line in one write, as the login lines are written.
  const std::string line = "qornisapi: data source \"" + login_log::LoggedText(data_source) +
                           "\" keeps no change history (no table aenderungen): its saves are "
                           "not recorded\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace operationen
