// The person queries shared by the person search, the detail view and the
// person form: the person row with its two races, the related persons, and the
// choice lists of the form. Every outside value and every number taken from a
// row is bound to a '?', never pasted.
#pragma once

#include <string_view>

namespace operationen::personen {

// The sixteen columns of the person row, from the person and two copies of
// the races joined by inner joins: a person whose races do not both exist is
// never found.
#define QORN_PERSON_COLUMNS                                                                 \
  "select distinct personen.person_no Pperson_no, personen.name Pname, "                    \
  "personen.vorname Pvorname, personen.geschlecht Pgeschlecht, "                            \
  "personen.geburtsdatum Pgeburtsdatum, personen.todesdatum Ptodesdatum, "                  \
  "personen.rang Prang, personen.taetigkeit Ptaetigkeit, personen.vater Pvater, "           \
  "personen.mutter Pmutter, personen.familienstand Pfamilienstand, "                        \
  "personen.bemerkung Pbemerkung, rasse1.rasse_id R1rasse_id, rasse2.rasse_id R2rasse_id, " \
  "rasse1.bezeichnung R1bezeichnung, rasse2.bezeichnung R2bezeichnung "                     \
  "from personen, rassen rasse1, rassen rasse2 "

// Search: every person but the sentinel whose name contains the bound
// pattern, by name and then given name, a missing given name last. 'Dummy'
// is kSentinelName.
inline constexpr std::string_view kSearchQuery = QORN_PERSON_COLUMNS
    "where personen.name <> 'Dummy' and personen.name like ? "
    "and personen.rasse1 = rasse1.rasse_id and personen.rasse2 = rasse2.rasse_id "
    "order by personen.name, personen.vorname";

// By number: the person whose number is bound; the sentinel included.
inline constexpr std::string_view kNumberQuery = QORN_PERSON_COLUMNS
    "where personen.person_no = ? "
    "and personen.rasse1 = rasse1.rasse_id and personen.rasse2 = rasse2.rasse_id";

#undef QORN_PERSON_COLUMNS

// The father or mother whose number is bound.
inline constexpr std::string_view kParentQuery =
    "select personen.person_no ZPperson_no, personen.name ZPname, personen.vorname ZPvorname "
    "from personen where personen.person_no = ?";

// The siblings of the person whose number is bound, in the order the database
// returns them.
inline constexpr std::string_view kSiblingsQuery =
    "select personen.person_no ZPperson_no, personen.name ZPname, personen.vorname ZPvorname "
    "from geschwister, personen where (geschwister.brusch = personen.person_no) "
    "and (geschwister.person_no = ?)";

// The spouse rows of the person whose number is bound; the pages use the first.
inline constexpr std::string_view kSpouseQuery =
    "select personen.person_no ZPperson_no, personen.name ZPname, personen.vorname ZPvorname "
    "from ehepartner, personen where (ehepartner.partner = personen.person_no) "
    "and (ehepartner.person_no = ?)";

// The form's choice lists: every race, every person (sentinels included).
inline constexpr std::string_view kRaceListQuery =
    "select rassen.rasse_id ZRrasse_id, rassen.bezeichnung ZRbezeichnung "
    "from rassen order by rassen.rasse_id";
inline constexpr std::string_view kPersonListQuery =
    "select personen.person_no ZPperson_no, personen.name ZPname, personen.vorname ZPvorname "
    "from personen order by personen.person_no";

// The numbers of the siblings and of the spouse that the form preselects.
inline constexpr std::string_view kSiblingNumbersQuery =
    "select personen.person_no ZPperson_no from geschwister, personen "
    "where (geschwister.brusch = personen.person_no) and (geschwister.person_no = ?)";
inline constexpr std::string_view kSpouseNumberQuery =
    "select personen.person_no ZPperson_no from ehepartner, personen "
    "where (ehepartner.partner = personen.person_no) and (ehepartner.person_no = ?)";

}  // namespace operationen::personen
