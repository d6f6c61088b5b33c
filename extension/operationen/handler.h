// The handlers of the command table. Each takes the request's parameters and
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
//   anmeldung.*, verbindungstext.cpp  login, logout and the connection setting
// File names here are German like the folder; the C++ inside is English
// (README.md, Layout).
#pragma once

#include "IsapiHlp.h"
#include "operationen/fragmente.h"

namespace operationen {

using IsapiHlp::ParameterList;
using Handler = Page (*)(const ParameterList&);

// Login and logout (anmeldung.cpp)
Page Anmelden(const ParameterList& parameters);
Page Abmelden(const ParameterList& parameters);

// Persons (personen_suche.cpp, personen_formular.cpp, personen_speichern.cpp)
Page PersonSuchen(const ParameterList& parameters);
Page PersonSuchenAuswaehlen(const ParameterList& parameters);
Page PersonAendern(const ParameterList& parameters);
Page PersonAendernAuswaehlen(const ParameterList& parameters);
Page PersonHinzufuegen(const ParameterList& parameters);
Page PersonAendernSpeichern(const ParameterList& parameters);
Page PersonHinzufuegenSpeichern(const ParameterList& parameters);

// Planets (planeten_suche.cpp, planeten_formular.cpp, planeten_speichern.cpp)
Page PlanetSuchen(const ParameterList& parameters);
Page PlanetSuchenAuswaehlen(const ParameterList& parameters);
Page PlanetAendern(const ParameterList& parameters);
Page PlanetAendernAuswaehlen(const ParameterList& parameters);
Page PlanetHinzufuegen(const ParameterList& parameters);
Page PlanetAendernSpeichern(const ParameterList& parameters);
Page PlanetHinzufuegenSpeichern(const ParameterList& parameters);

// Races (rassen.cpp)
Page RasseSuchen(const ParameterList& parameters);
Page RasseSuchenAuswaehlen(const ParameterList& parameters);
Page RasseAendern(const ParameterList& parameters);
Page RasseHinzufuegen(const ParameterList& parameters);

// Spaceships (schiffe.cpp)
Page SchiffSuchen(const ParameterList& parameters);
Page SchiffSuchenAuswaehlen(const ParameterList& parameters);
Page SchiffAendern(const ParameterList& parameters);
Page SchiffHinzufuegen(const ParameterList& parameters);

}  // namespace operationen
