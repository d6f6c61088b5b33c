// The handlers of the command table. Each takes the request's parameters and
// returns the whole page; none writes to the client.
#pragma once

#include "IsapiHlp.h"
#include "operationen/fragmente.h"

namespace operationen {

using IsapiHlp::ParameterList;
using Handler = Page (*)(const ParameterList&);

// Login and logout (anmeldung.cpp)
Page Anmelden(const ParameterList& parameters);
Page Abmelden(const ParameterList& parameters);

// Persons (personen*.cpp)
Page PersonSuchen(const ParameterList& parameters);
Page PersonSuchenAuswaehlen(const ParameterList& parameters);
Page PersonAendern(const ParameterList& parameters);
Page PersonAendernAuswaehlen(const ParameterList& parameters);
Page PersonHinzufuegen(const ParameterList& parameters);
Page PersonAendernSpeichern(const ParameterList& parameters);
Page PersonHinzufuegenSpeichern(const ParameterList& parameters);

// Planets (planeten*.cpp)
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
