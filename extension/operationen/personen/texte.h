// Texts the person pages compose from several columns: a person's name with
// the given name after a comma, the race names of a result row, and the result
// row itself, which the search and the edit search share but for its link.
#pragma once

#include <string_view>

#include "operationen/personen/abfragen.h"
#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/fragmente.h"

namespace operationen::personen {

// The name, then ", " and the given name when the given name is not NULL.
inline void AppendNameAndGivenName(Page& page, const Query& row, std::string_view name_alias,
                                   std::string_view given_name_alias) {
  row.AppendColumn(page, name_alias);
  if (row.IsNull(given_name_alias)) return;
  page += ", ";
  row.AppendColumn(page, given_name_alias);
}

// The first race as stored ("Dummy" included), then " / " and the second race
// unless it is NULL or the sentinel.
inline void AppendRaceNames(Page& page, const Query& person) {
  person.AppendColumn(page, "R1bezeichnung");
  if (person.IsNull("R2bezeichnung") || person.ColumnEquals("R2bezeichnung", kSentinelName)) return;
  page += " / ";
  person.AppendColumn(page, "R2bezeichnung");
}

// One row of a person result list, linking to `command` with the person's number.
inline void PersonResultRow(Page& page, const Query& person, LinkCommand command) {
  ResultRowOpen(page, command, person.ColumnText("Pperson_no", Form::Integer));
  AppendNameAndGivenName(page, person, "Pname", "Pvorname");
  ResultRowMiddle(page);
  AppendRaceNames(page, person);
  ResultRowClose(page);
}

}  // namespace operationen::personen
