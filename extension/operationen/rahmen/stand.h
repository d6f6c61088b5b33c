// The stored state of a record that an edit form shows and its save
// rewrites: the record's row and its link rows, each value as one text, and
// the version of that state, a digest that the edit form carries in browser
// scope (parameter::StandFeld) so that its save can tell whether someone
// else saved the record meanwhile. The history of a save (aenderungen.h)
// compares two such states column by column.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/fragmente.h"

namespace operationen {

// How a kind's state is read, by the record's number.
struct StateQueries {
  std::string_view kind;  // the record's table, as the history names it
  // One '?': the columns its edit save rewrites, each aliased by its own name.
  std::string_view row_query;
  std::span<const std::string_view> columns;
  // The same columns as the kind's number and search queries alias them, for
  // the version of the row a form shows (ShownVersion).
  std::span<const std::string_view> shown_aliases;
  // Empty, or one '?' per link table, each bound to the number: rows of two
  // columns, "spalte" naming the link table (one of `links`) and "nr" the
  // linked record's number.
  std::string_view links_query;
  std::span<const std::string_view> links;
  // An update of the record's row by number ('?') that changes no value: it
  // holds the row (on SQLite the file's write lock) until the save's
  // transaction ends, so no other save of the record slips in between
  // reading the state and writing the new one.
  std::string_view hold_statement;
};

// One value per column and then one per link table, in the order of
// StateQueries. A value is the stored text (numbers in decimal, whole ones
// without a fraction, so every backend writes them alike), a link table's the
// numbers of its rows in ascending order with one blank between; nullopt for
// NULL and for a link table without rows.
struct RecordState {
  std::vector<std::optional<std::string>> values;
};

// The value as RecordState holds it.
std::optional<std::string> StateText(const adodb::Value& value);

// Whether ReadRecordState first holds the row (hold_statement), in the
// caller's transaction.
enum class Hold { No, Row };

// The state of the record NUMBER on the open connection (in the caller's
// transaction, if any), its queries sent together (one round trip to a
// PostgreSQL server), behind the hold when asked. nullopt when a query or the
// hold fails; a RecordState without values when no row has that number.
std::optional<RecordState> ReadRecordState(Database& database, const StateQueries& queries,
                                           const Bound& number, Hold hold = Hold::No);

// The version of a state: 16 hexadecimal digits of a 64-bit digest over
// every value and where it stands, the same on every platform and backend.
std::string StateVersion(const RecordState& state);

// In browser scope, the version of the record NUMBER as its form shows it:
// its columns from SHOWN's current row, the row the page read for the form,
// and its link rows read now, before the form reads them for its choices, so
// that a save in between shows as another version, never as the same one.
// Empty in process scope, whose pages stay as they are, and when the links
// cannot be read (the form then saves as one without the version).
std::string ShownVersion(Database& database, const StateQueries& queries, const Query& shown,
                         const Bound& number);

// The hidden field StandFeld with VERSION; nothing for an empty one.
void VersionField(Page& page, std::string_view version);

}  // namespace operationen
