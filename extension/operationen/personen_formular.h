// The person form: the stored values of one person in text fields and in
// choice lists filled from the database (the edit pages), or the same form
// empty for a new person (the add page). The saves read its fields.
#pragma once

#include "operationen/datenbank.h"
#include "operationen/fragmente.h"

namespace operationen::personen {

// The form for the current row of `person`, sent as PersonAendernSpeichern.
// Runs its list queries on the open connection; `person` stays positioned.
void PersonEditForm(Page& page, Database& database, const Query& person);

// The empty form, sent as PersonHinzufuegenSpeichern: no value, no choice
// preselected, and no sibling or spouse query.
void EmptyPersonForm(Page& page, Database& database);

}  // namespace operationen::personen
