// Spaceship pages: the ship search and one ship by its number, each with the
// data of its ship class and a link to its captain. Spaceships are never
// written: their edit and add commands answer with a page that holds only its
// title.
#include "operationen/personen/texte.h"
#include "operationen/personen/wortschatz.h"
#include "operationen/rahmen/seitenformen.h"
#include "operationen/schiffe/befehle.h"

namespace operationen {
namespace {

constexpr std::string_view kTitle = "Raumschiff suchen";

// The nineteen columns of the ship row, from the ship, its class and its
// captain joined by inner joins: a ship whose class or captain does not exist
// is never found.
#define QORN_SHIP_COLUMNS                                                                   \
  "select distinct raumschiffe.raumschiff_no RSraumschiff_no, "                             \
  "raumschiffe.bezeichnung RSbezeichnung, raumschiffe.reg_no RSreg_no, "                    \
  "raumschiffe.indienststellung RSindienststellung, raumschiffe.status RSstatus, "          \
  "raumschiffe.bemerkung RSbemerkung, klassen.bezeichnung Kbezeichnung, klassen.typ Ktyp, " \
  "klassen.besatzung Kbesatzung, klassen.laenge Klaenge, klassen.breite Kbreite, "          \
  "klassen.hoehe Khoehe, klassen.masse Kmasse, klassen.hoechstgeschw khoechstgeschw, "      \
  "klassen.betreiber Kbetreiber, klassen.besonderheit Kbesonderheit, "                      \
  "personen.person_no Pperson_no, personen.name Pname, personen.vorname Pvorname "          \
  "from raumschiffe, klassen, personen "                                                    \
  "where raumschiffe.klasse = klassen.klasse_id and raumschiffe.captain = personen.person_no "

// Search: every ship whose name contains the bound pattern, by name. There is
// no sentinel ship.
constexpr std::string_view kSearchQuery =
    QORN_SHIP_COLUMNS "and raumschiffe.bezeichnung like ? order by raumschiffe.bezeichnung";

// By number: the ship whose number is bound.
constexpr std::string_view kNumberQuery = QORN_SHIP_COLUMNS "and raumschiffe.raumschiff_no = ?";

#undef QORN_SHIP_COLUMNS

void TextRow(Page& page, std::string_view label, const Query& ship, std::string_view alias) {
  ColumnRow(page, label, ship, alias, Form::Text, RowWidth::Wide);
}

// A number with its unit text before or after it; a NULL leaves the cell
// empty, without the unit.
void MeasureRow(Page& page, std::string_view label, const Query& ship, std::string_view alias,
                Form form, std::string_view prefix, std::string_view suffix) {
  DetailRowOpen(page, label, RowWidth::Wide);
  if (!ship.IsNull(alias)) {
    page += prefix;
    ship.AppendColumn(page, alias, form);
    page += suffix;
  }
  DetailRowClose(page);
}

// The captain's name, "name, vorname" (the comma only with a given name),
// linked to the person page; nothing for the sentinel person.
void CaptainLink(Page& page, const Query& ship) {
  const std::string captain = ship.ColumnText("Pperson_no", Form::Integer);
  if (captain == kSentinelNumberText) return;
  RecordLinkOpen(page, commands::PersonSuchenAuswaehlen, captain);
  personen::AppendNameAndGivenName(page, ship, "Pname", "Pvorname");
  RecordLinkClose(page);
}

void ShipDetail(Page& page, Database&, const Query& ship) {
  page += TableOpen;
  TextRow(page, "Bezeichnung", ship, "RSbezeichnung");
  TextRow(page, "Registriernummer", ship, "RSreg_no");
  TextRow(page, "Klasse", ship, "Kbezeichnung");
  TextRow(page, "Typ", ship, "Ktyp");
  DetailRowOpen(page, "Captain", RowWidth::Wide);
  CaptainLink(page, ship);
  DetailRowClose(page);
  TextRow(page, "Indienststellung", ship, "RSindienststellung");
  MeasureRow(page, "Besatzung", ship, "Kbesatzung", Form::Integer, "", "");
  MeasureRow(page, "L&auml;nge", ship, "Klaenge", Form::Decimal, "", " Meter");
  MeasureRow(page, "Breite", ship, "Kbreite", Form::Decimal, "", " Meter");
  MeasureRow(page, "H&ouml;he", ship, "Khoehe", Form::Decimal, "", " Meter");
  MeasureRow(page, "Masse", ship, "Kmasse", Form::Integer, "", " Tonnen");
  MeasureRow(page, "H&ouml;chstgeschwindigkeit", ship, "Khoechstgeschw", Form::Decimal, "Warp ",
             "");
  TextRow(page, "Betreiber", ship, "Kbetreiber");
  TextRow(page, "Besonderheit", ship, "Kbesonderheit");
  TextRow(page, "Status", ship, "RSstatus");
  TextRow(page, "Bemerkung", ship, "RSbemerkung");
  page += TableClose;
}

// The ship's name, then its registry number after one blank when it has one;
// the class name in the second column.
void ShipResultRow(Page& page, const Query& ship, LinkCommand link) {
  ResultRowOpen(page, link, ship.ColumnText("RSraumschiff_no", Form::Integer));
  ship.AppendColumn(page, "RSbezeichnung");
  if (!ship.IsNull("RSreg_no")) {
    page += ' ';
    ship.AppendColumn(page, "RSreg_no");
  }
  ResultRowMiddle(page);
  ship.AppendColumn(page, "Kbezeichnung");
  ResultRowClose(page);
}

constexpr RecordKind kShips{
    .search_query = kSearchQuery,
    .number_query = kNumberQuery,
    .detail = ShipDetail,
    .result_row = ShipResultRow,
    .detail_link = commands::SchiffSuchenAuswaehlen,
};

}  // namespace

Page SchiffSuchen(Request& request) { return SearchPage(kTitle, kShips, request); }
Page SchiffSuchenAuswaehlen(Request& request) { return NumberPage(kTitle, kShips, request); }
Page SchiffAendern(Request& request) { return TitleOnlyPage("Raumschiff &auml;ndern", request); }
Page SchiffHinzufuegen(Request& request) {
  return TitleOnlyPage("Raumschiff hinzuf&uuml;gen", request);
}

}  // namespace operationen
