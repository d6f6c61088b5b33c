// Login and logout. The login stores the setting built from the login page's
// three values for the whole process, then tests it; the answer sends the
// browser to the start page or back to the login page. Nothing of the setting
// reaches the page.
#include "operationen/anmeldung.h"

#include "operationen/datenbank.h"
#include "operationen/handler.h"

namespace operationen {

Page Anmelden(const ParameterList& parameters) {
  std::string setting = BuildConnectionText(IsapiHlp::ParameterValue(parameters, "Servername"),
                                            IsapiHlp::ParameterValue(parameters, "Nutzer"),
                                            IsapiHlp::ParameterValue(parameters, "Passwort"));
  ReplaceConnectionText(setting);

  Database test;
  const bool opens = test.OpenConnection(setting);
  test.Close();

  Page page;
  RedirectPage(page, opens);
  return page;
}

Page Abmelden(const ParameterList&) {
  ClearConnectionText();
  Page page;
  RedirectPage(page, false);
  return page;
}

}  // namespace operationen
