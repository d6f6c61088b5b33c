// The handler type and the row of the command table. A handler takes the
// request (its decoded parameters, its server variables, the cookie its answer
// may set) and returns the whole page; none writes to the client.
//
// How operationen/ is laid out: the framework, the login, and one folder per
// record kind, none of which the framework knows.
//   rahmen/            the framework every page shares
//     handler.h        this list, the handler type and the command row
//     wortschatz.h     the shared words: the types of commands and parameter
//                      names, the parameters of the page shapes, the sentinel
//     fragmente.*      the page frame and the HTML fragments
//     seitenformen.*   the page shapes: search, by number, edit search, edit
//                      by number, title only, save; RecordKind, which a kind fills in
//     datenbank.*      the database steps and the failure rule
//     neue_nummer.*    the new-number lock and the next free record number
//   anmeldung/         login and logout, and what they keep
//     befehle.h, wortschatz.h  as for a record kind (below)
//     anmeldung.cpp    Anmelden, Abmelden
//     verbindungstext.*  ConnectionText and the setting each request opens with
//     anmeldeeinstellungen.*  the operator's login settings (scope, limits)
//     sitzungen.*      the sessions of browser scope and their table in the process
//     sitzungsablage.*  the session store several hosts share, instead of the table
//     ablageverbindung.*  the store's connections (a SQLite file, a PostgreSQL database)
//     ablageeinstellungen.*  the store's settings: its location, key and login
//     fehlversuche.*   the failed logins per client address
//     anmeldeprotokoll.*  the login events on the error stream
//     geheimer_digest.h  the keyed digest those two keep instead of clear values
//   <kind>/            one record kind: personen, planeten, rassen, schiffe
//     wortschatz.h     its commands and the fields of its form
//     befehle.h        its handlers and its rows of the command table; the
//                      kinds list in command_table.cpp names these rows
//     <kind>.h         the kind described once (RecordKind): its queries and
//                      the writers its pages give it; rassen and schiffe,
//                      read-only and small, keep all of it in <kind>.cpp
//     formularskript.h the form script of its form pages, for a kind with a form
//     abfragen.h       the queries, where the kind has more than its two
//     suche.cpp        the search page and the page by number (detail view)
//     formular.cpp     the form and its pages: edit search, edit by number, add
//     speichern.cpp    the saves
// Adding a kind: its folder, its line (and include) in the kinds list of
// command_table.cpp, the catalogue's grants, its tests with their rows of the
// tests' site map, and the start page's search form for it (site/). File
// names here are German like the folders; the C++ inside is English
// (README.md, Names).
#pragma once

#include <string_view>

#include "IsapiHlp.h"
#include "operationen/rahmen/fragmente.h"
#include "operationen/rahmen/wortschatz.h"

namespace operationen {

using IsapiHlp::Request;
using Handler = Page (*)(Request&);

// One row of the command table: the handler a request method and a value of
// Kommando select.
struct CommandRow {
  std::string_view method;  // "POST" or "GET", compared exactly
  Command kommando;         // compared exactly, letter case counts
  Handler handler;
};

}  // namespace operationen
