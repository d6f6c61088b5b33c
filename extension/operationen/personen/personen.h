// The person as a record kind: the writers its pages give it (the detail in
// suche.cpp, the form in formular.cpp, the result row in texte.h), the
// queries they run (abfragen.h) and the form script (formularskript.h).
#pragma once

#include <string_view>

#include "operationen/personen/abfragen.h"
#include "operationen/personen/formularskript.h"
#include "operationen/personen/texte.h"
#include "operationen/personen/wortschatz.h"
#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/fragmente.h"
#include "operationen/rahmen/seitenformen.h"
#include "operationen/rahmen/stand.h"

namespace operationen::personen {

// The detail table, with links to the person's races, parents, siblings and
// spouse. Runs the link queries on the open connection.
void PersonDetail(Page& page, Database& database, const Query& person);

// The form for the current row of `person`, sent as PersonAendernSpeichern.
// Runs its list queries on the open connection; `person` stays positioned.
void PersonEditForm(Page& page, Database& database, const Query& person);

// The empty form, sent as PersonHinzufuegenSpeichern: no value, no choice
// preselected, and no sibling or spouse query.
void EmptyPersonForm(Page& page, Database& database);

// The person's stored state (rahmen/stand.h): the thirteen columns the edit
// save rewrites, then its spouse and sibling rows.
inline constexpr std::string_view kStateColumns[] = {
    "name", "vorname",    "rasse1", "rasse2", "geschlecht",    "geburtsdatum", "todesdatum",
    "rang", "taetigkeit", "vater",  "mutter", "familienstand", "bemerkung"};
inline constexpr std::string_view kShownAliases[] = {
    "Pname",         "Pvorname",       "R1rasse_id", "R2rasse_id",  "Pgeschlecht",
    "Pgeburtsdatum", "Ptodesdatum",    "Prang",      "Ptaetigkeit", "Pvater",
    "Pmutter",       "Pfamilienstand", "Pbemerkung"};
inline constexpr std::string_view kStateLinks[] = {"ehepartner", "geschwister"};
inline constexpr StateQueries kPersonState{
    .kind = "personen",
    .row_query =
        "select name, vorname, rasse1, rasse2, geschlecht, geburtsdatum, todesdatum, "
        "rang, taetigkeit, vater, mutter, familienstand, bemerkung "
        "from personen where person_no = ?",
    .columns = kStateColumns,
    .shown_aliases = kShownAliases,
    .links_query =
        "select 'ehepartner' spalte, partner nr from ehepartner where person_no = ? "
        "union all select 'geschwister' spalte, brusch nr from geschwister "
        "where person_no = ? order by spalte, nr",
    .links = kStateLinks,
    .hold_statement = "update personen set name = name where person_no = ?",
};

// The number page's own line for a number that names nobody.
inline constexpr std::string_view kNoPersonLine = "<BIG>Kein Eintrag gefunden</BIG>";

inline constexpr RecordKind kPersons{
    .search_query = kSearchQuery,
    .number_query = kNumberQuery,
    .detail = PersonDetail,
    .result_row = PersonResultRow,
    .detail_link = commands::PersonSuchenAuswaehlen,
    .none_by_number = kNoPersonLine,
    .form_script = &kFormScript,
    .edit_form = PersonEditForm,
    .edit_link = commands::PersonAendernAuswaehlen,
};

}  // namespace operationen::personen
