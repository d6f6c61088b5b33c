// The pages that lead to the person form: the edit search (a list of persons
// whose name contains the search text, or the form at once for one), the edit
// form of one person by number, and the empty form for a new person.
#include "operationen/handler.h"
#include "operationen/personen_formular.h"
#include "operationen/personen_muster.h"

namespace operationen {
namespace {

using namespace personen;

constexpr std::string_view kEditTitle = "Person &auml;ndern";

}  // namespace

Page PersonAendern(const ParameterList& parameters) {
  Page page;
  PersonFormHead(page, kEditTitle);
  Database database;
  if (database.OpenConnection()) {
    ShowPersonsByName(page, database, parameters, PersonEditForm,
                      LinkCommand::PersonAendernAuswaehlen);
  }
  PageFoot(page);
  return page;
}

Page PersonAendernAuswaehlen(const ParameterList& parameters) {
  Page page;
  PersonFormHead(page, kEditTitle);
  Database database;
  if (database.OpenConnection())
    ShowPersonByNumber(page, database, parameters, PersonEditForm, NoEntriesLine);
  PageFoot(page);
  return page;
}

Page PersonHinzufuegen(const ParameterList&) {
  Page page;
  PersonFormHead(page, "Person hinzuf&uuml;gen");
  Database database;
  if (database.OpenConnection()) EmptyPersonForm(page, database);
  PageFoot(page);
  return page;
}

}  // namespace operationen
