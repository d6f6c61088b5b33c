// Race pages. Races are never written: their edit and add commands answer
// with a page that holds only its title.
#include "operationen/handler.h"

namespace operationen {

Page RasseAendern(const ParameterList&) {
  Page page;
  PageHead(page, "Rasse &auml;ndern");
  PageFoot(page);
  return page;
}

Page RasseHinzufuegen(const ParameterList&) {
  Page page;
  PageHead(page, "Rasse hinzuf&uuml;gen");
  PageFoot(page);
  return page;
}

}  // namespace operationen
