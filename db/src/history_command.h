// qornadmin history CATALOGUE: the change history the site's edit saves
// write into a catalogue (table aenderungen), filtered by record kind,
// record number and time, as lines to read or as CSV.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace qorn_db {

extern const std::string_view kHistoryUsage;
extern const std::string_view kHistoryHelp;

// Runs the command with the arguments after its name, the rows to `out`.
// Throws qorn_admin::UsageError for a wrong command line, CatalogueFailure
// (or adodb::Error) when the catalogue cannot be read.
void RunHistory(std::span<const std::string_view> args, std::ostream& out);

}  // namespace qorn_db
