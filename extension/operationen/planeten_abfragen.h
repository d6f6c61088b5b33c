// The planet queries and quadrant texts shared by the planet search, the
// planet edit pages and their forms.
#pragma once

#include <string_view>

#include "operationen/datenbank.h"

namespace operationen::planeten {

// Search: every planet but the sentinel whose name contains the bound pattern, by name.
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

}  // namespace operationen::planeten
