// The change history of a catalogue that keeps one (table aenderungen, from
// schema version kHistoryVersion on): for a successful edit save, one row per
// column whose stored value it changed, with the time (UTC), the login's
// user, the record's table and number, the column, and the old and the new
// value, written by statements of the save's own transaction, so that they
// stand or fall with it. A catalogue without the table saves as before, and
// the error stream says so once per data source (ohne_aenderungen.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/stand.h"

namespace operationen {

// Whether the catalogue behind the open connection keeps the history.
bool KeepsHistory(const adodb::Connection& connection);

// The current time as the history writes it: UTC, "YYYY-MM-DD HH:MM:SS".
std::string HistoryTime();

// Appends to STATEMENTS one insert into aenderungen per column whose text
// differs between BEFORE and AFTER (states of QUERIES' kind, of the same
// length), for record NUMBER, as saved by USER at TIME.
void AppendHistoryRows(std::vector<Statement>& statements, const StateQueries& queries,
                       const Bound& number, const RecordState& before, const RecordState& after,
                       std::string_view user, std::string_view time);

}  // namespace operationen
