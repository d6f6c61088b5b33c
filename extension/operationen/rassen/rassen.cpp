// Race pages: the race search and one race by its number, each with a link to
// its home world. Races are never written: their edit and add commands answer
// with a page that holds only its title.
#include "operationen/planeten/wortschatz.h"
#include "operationen/rahmen/seitenformen.h"
#include "operationen/rassen/befehle.h"

namespace operationen {
namespace {

constexpr std::string_view kTitle = "Rasse suchen";

// The six columns of the race row with its home world, joined by an inner
// join: a race whose home world does not exist is never found.
#define QORN_RACE_COLUMNS                                                                 \
  "select distinct rassen.rasse_id Rrasse_id, rassen.bezeichnung Rbezeichnung, "          \
  "rassen.typ Rtyp, planeten.planet_id PLplanet_id, planeten.bezeichnung PLbezeichnung, " \
  "rassen.merkmale Rmerkmale from rassen, planeten "                                      \
  "where rassen.heimatwelt = planeten.planet_id "

// Search: every race but the sentinel whose name contains the bound pattern,
// by name. 'Dummy' is kSentinelName.
constexpr std::string_view kSearchQuery = QORN_RACE_COLUMNS
    "and rassen.bezeichnung <> 'Dummy' and rassen.bezeichnung like ? order by rassen.bezeichnung";

// By number: the race whose number is bound; the sentinel included.
constexpr std::string_view kNumberQuery = QORN_RACE_COLUMNS "and rassen.rasse_id = ?";

#undef QORN_RACE_COLUMNS

// The home world's name, linked to its planet page; nothing when the name is NULL.
void HomeWorldLink(Page& page, const Query& race) {
  if (race.IsNull("PLbezeichnung")) return;
  RecordLinkOpen(page, commands::PlanetSuchenAuswaehlen,
                 race.ColumnText("PLplanet_id", Form::Integer));
  race.AppendColumn(page, "PLbezeichnung");
  RecordLinkClose(page);
}

void RaceDetail(Page& page, Database&, const Query& race) {
  page += TableOpen;
  ColumnRow(page, "Bezeichnung", race, "Rbezeichnung");
  ColumnRow(page, "Typ", race, "Rtyp");
  DetailRowOpen(page, "Heimatwelt");
  HomeWorldLink(page, race);
  DetailRowClose(page);
  ColumnRow(page, "Merkmale", race, "Rmerkmale");
  page += TableClose;
}

void RaceResultRow(Page& page, const Query& race, LinkCommand link) {
  ResultRowOpen(page, link, race.ColumnText("Rrasse_id", Form::Integer));
  race.AppendColumn(page, "Rbezeichnung");
  ResultRowMiddle(page);
  race.AppendColumn(page, "Rtyp");
  ResultRowClose(page);
}

constexpr RecordKind kRaces{
    .search_query = kSearchQuery,
    .number_query = kNumberQuery,
    .detail = RaceDetail,
    .result_row = RaceResultRow,
    .detail_link = commands::RasseSuchenAuswaehlen,
};

}  // namespace

Page RasseSuchen(Request& request) { return SearchPage(kTitle, kRaces, request); }
Page RasseSuchenAuswaehlen(Request& request) { return NumberPage(kTitle, kRaces, request); }
Page RasseAendern(Request& request) { return TitleOnlyPage("Rasse &auml;ndern", request); }
Page RasseHinzufuegen(Request& request) { return TitleOnlyPage("Rasse hinzuf&uuml;gen", request); }

}  // namespace operationen
