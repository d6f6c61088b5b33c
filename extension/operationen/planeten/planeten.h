// The planet as a record kind: its queries and quadrant texts, shared by the
// planet search (suche.cpp) and the planet form pages (formular.cpp), the
// writers each of them gives the kind, and the form script (formularskript.h).
#pragma once

#include <string_view>

#include "operationen/planeten/formularskript.h"
#include "operationen/planeten/wortschatz.h"
#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/seitenformen.h"
#include "operationen/rahmen/stand.h"

namespace operationen::planeten {

// Search: every planet but the sentinel whose name contains the bound pattern,
// by name. 'Dummy' is kSentinelName.
inline constexpr std::string_view kSearchQuery =
    "select distinct planeten.planet_id PLplanet_id, planeten.bezeichnung PLbezeichnung, "
    "planeten.klasse PLklasse, planeten.quadrant PLquadrant, planeten.klima PLklima, "
    "planeten.monde PLmonde from planeten "
    "where planeten.bezeichnung <> 'Dummy' and planeten.bezeichnung like ? "
    "order by planeten.bezeichnung";

// By number: the planet whose number is bound; the sentinel included.
inline constexpr std::string_view kNumberQuery =
    "select distinct planeten.planet_id PLplanet_id, planeten.bezeichnung PLbezeichnung, "
    "planeten.klasse PLklasse, planeten.quadrant PLquadrant, planeten.klima PLklima, "
    "planeten.monde PLmonde from planeten where planeten.planet_id = ?";

// The planet's stored state (rahmen/stand.h): the five columns its edit save rewrites.
inline constexpr std::string_view kStateColumns[] = {"bezeichnung", "klasse", "quadrant", "klima",
                                                     "monde"};
inline constexpr std::string_view kShownAliases[] = {"PLbezeichnung", "PLklasse", "PLquadrant",
                                                     "PLklima", "PLmonde"};
inline constexpr StateQueries kPlanetState{
    .kind = "planeten",
    .row_query =
        "select bezeichnung, klasse, quadrant, klima, monde from planeten "
        "where planet_id = ?",
    .columns = kStateColumns,
    .shown_aliases = kShownAliases,
    .links_query = {},
    .links = {},
    .hold_statement = "update planeten set bezeichnung = bezeichnung where planet_id = ?",
};

struct QuadrantText {
  std::string_view code;    // the stored letter, compared exactly
  std::string_view detail;  // in the detail table
  std::string_view list;    // in the result list
};

inline constexpr QuadrantText kQuadrants[] = {
    {"A", "Alpha", "Alpha-Quadrant"},
    {"B", "Beta", "Beta-Quadrant"},
    {"C", "Gamma", "Gamma-Quadrant"},
    {"D", "Delta", "Delta-Quadrant"},
};

// The quadrant of the current row; null for NULL or any other value.
inline const QuadrantText* QuadrantOf(const Query& planet) {
  for (const QuadrantText& q : kQuadrants) {
    if (planet.ColumnEquals("PLquadrant", q.code)) return &q;
  }
  return nullptr;
}

// suche.cpp
void PlanetDetail(Page& page, Database& database, const Query& planet);
void PlanetResultRow(Page& page, const Query& planet, LinkCommand link);
// formular.cpp
void PlanetEditForm(Page& page, Database& database, const Query& planet);

inline constexpr RecordKind kPlanets{
    .search_query = kSearchQuery,
    .number_query = kNumberQuery,
    .detail = PlanetDetail,
    .result_row = PlanetResultRow,
    .detail_link = commands::PlanetSuchenAuswaehlen,
    .form_script = &kFormScript,
    .edit_form = PlanetEditForm,
    .edit_link = commands::PlanetAendernAuswaehlen,
};

}  // namespace operationen::planeten
