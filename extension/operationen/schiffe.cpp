// Spaceship pages. Spaceships are never written: their edit and add commands
// answer with a page that holds only its title.
#include "operationen/handler.h"

namespace operationen {

Page SchiffAendern(const ParameterList&) {
  Page page;
  PageHead(page, "Raumschiff &auml;ndern");
  PageFoot(page);
  return page;
}

Page SchiffHinzufuegen(const ParameterList&) {
  Page page;
  PageHead(page, "Raumschiff hinzuf&uuml;gen");
  PageFoot(page);
  return page;
}

}  // namespace operationen
