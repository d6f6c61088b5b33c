// The handlers of the command table. Each takes the request (its decoded
// parameters, its server variables, the cookie its answer may set) and
// returns the whole page; none writes to the client.
//
// How operationen/ is laid out. A file whose name begins with a record kind
// (personen_, planeten_, rassen, schiffe) holds pages of that kind and what
// only they use; every other file is the framework they share. Per record kind:
//   <kind>.h           the kind described once (RecordKind): its queries and
//                      the writers its pages give it; rassen and schiffe,
//                      read-only and small, keep all of it in <kind>.cpp
//   <kind>_abfragen.h  the queries, where the kind has more than its two
//   <kind>_suche.cpp   the search page and the page by number (detail view)
//   <kind>_formular.cpp the form and its pages: edit search, edit by number, add
//   <kind>_speichern.cpp the saves
// The framework:
//   handler.h          this list, and the handler type
//   wortschatz.h       the site's words: commands, parameters and fields, the sentinel
//   fragmente.*        the page frame and the HTML fragments
//   seitenformen.*     the page shapes: search, by number, edit search, edit
//                      by number, title only, save
//   datenbank.*        the database steps and the failure rule
//   neue_nummer.*      the new-number lock and the next free record number
//   anmeldung.cpp      login and logout (Anmelden, Abmelden: declared below)
//   verbindungstext.*  ConnectionText and the setting each request opens with
//   anmeldeeinstellungen.*  the operator's login settings (scope, limits)
//   sitzungen.*        the session table of browser scope
//   fehlversuche.*     the failed logins per client address
//   geheimer_digest.h  the keyed digest those two keep instead of clear values
// File names here are German like the folder; the C++ inside is English
// (README.md, Layout).
#pragma once

#include "IsapiHlp.h"
#include "operationen/rahmen/fragmente.h"

namespace operationen {

using IsapiHlp::Request;
using Handler = Page (*)(Request&);

// Login and logout (anmeldung.cpp)
Page Anmelden(Request& request);
Page Abmelden(Request& request);

// Persons (personen_suche.cpp, personen_formular.cpp, personen_speichern.cpp)
Page PersonSuchen(Request& request);
Page PersonSuchenAuswaehlen(Request& request);
Page PersonAendern(Request& request);
Page PersonAendernAuswaehlen(Request& request);
Page PersonHinzufuegen(Request& request);
Page PersonAendernSpeichern(Request& request);
Page PersonHinzufuegenSpeichern(Request& request);

// Planets (planeten_suche.cpp, planeten_formular.cpp, planeten_speichern.cpp)
Page PlanetSuchen(Request& request);
Page PlanetSuchenAuswaehlen(Request& request);
Page PlanetAendern(Request& request);
Page PlanetAendernAuswaehlen(Request& request);
Page PlanetHinzufuegen(Request& request);
Page PlanetAendernSpeichern(Request& request);
Page PlanetHinzufuegenSpeichern(Request& request);

// Races (rassen.cpp)
Page RasseSuchen(Request& request);
Page RasseSuchenAuswaehlen(Request& request);
Page RasseAendern(Request& request);
Page RasseHinzufuegen(Request& request);

// Spaceships (schiffe.cpp)
Page SchiffSuchen(Request& request);
Page SchiffSuchenAuswaehlen(Request& request);
Page SchiffAendern(Request& request);
Page SchiffHinzufuegen(Request& request);

}  // namespace operationen
