// The two ways the person pages find their persons: by a fragment of the name
// (a list of several, the record at once for one) and by number (the record,
// or a line of its own for nobody). The detail view and the edit form differ
// only in what they write for the one record and where the list links to.
#pragma once

#include <string_view>

#include "IsapiHlp.h"
#include "operationen/personen_abfragen.h"
#include "operationen/personen_texte.h"
#include "operationen/seitenmuster.h"

namespace operationen::personen {

// Runs the name search with Suchparameter on the open connection.
template <typename OneRecord>
void ShowPersonsByName(Page& page, Database& database, const IsapiHlp::ParameterList& parameters,
                       OneRecord&& one_record, LinkCommand list_link) {
  Query persons(database);
  const auto pattern = ContainmentPattern(IsapiHlp::ParameterValue(parameters, "Suchparameter"));
  if (!persons.Open(kSearchQuery, {Bound::Text(pattern)})) return;
  ShowRecords(
      page, persons, SeveralRows::List,
      [&](Page& p, const Query& person) { one_record(p, database, person); },
      [&](Page& p, const Query& person) { PersonResultRow(p, person, list_link); });
}

// Runs the number query with Nummer on the open connection; a Nummer that is
// no whole number runs nothing.
template <typename OneRecord>
void ShowPersonByNumber(Page& page, Database& database, const IsapiHlp::ParameterList& parameters,
                        OneRecord&& one_record, std::string_view none_line) {
  Query person(database);
  if (!person.Open(kNumberQuery, {Bound::Number(IsapiHlp::ParameterValue(parameters, "Nummer"))}))
    return;
  ShowRecords(
      page, person, SeveralRows::Nothing,
      [&](Page& p, const Query& row) { one_record(p, database, row); },
      [](Page&, const Query&) {}, none_line);
}

}  // namespace operationen::personen
