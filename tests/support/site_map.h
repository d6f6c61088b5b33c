// The site map on the test side, written once from the site's own
// description and never from the extension's table: the 25 commands as a
// client sees them (method, command, the title of the page it answers with,
// what it needs and the parameters it reads), so tests can walk every
// command and every parameter; and what the person and planet forms send.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorn_test {

enum class Role {
  Login,   // answers with a redirect page
  Logout,  // answers with the redirect to the login page
  Read,    // a page from the database: head and foot only without it
  Form,    // a page that needs no database (title-only pages, the planet add form)
  Save,    // a saving page: SavedLine, NotSavedLine, or head and foot without a database
};

struct SiteCommand {
  std::string_view method;
  std::string_view kommando;
  std::string_view title;
  Role role;
  std::vector<std::string_view> parameters;
};

inline const std::vector<std::string_view> kPersonFields = {"NummerFeld",
                                                            "NameFeld",
                                                            "VornameFeld",
                                                            "Rasse1Feld",
                                                            "Rasse2Feld",
                                                            "GeschlechtFeld",
                                                            "GeburtsdatumFeld",
                                                            "TodesdatumFeld",
                                                            "RangFeld",
                                                            "TaetigkeitFeld",
                                                            "VaterFeld",
                                                            "MutterFeld",
                                                            "GeschwisterFeldVersteckt",
                                                            "FamilienstandFeld",
                                                            "EhepartnerFeld",
                                                            "BemerkungFeld"};
inline const std::vector<std::string_view> kPlanetFields = {
    "NummerFeld", "BezeichnungFeld", "KlasseFeld", "QuadrantFeld", "KlimaFeld", "MondeFeld"};
inline const std::vector<std::string_view> kLoginFields = {"Servername", "Nutzer", "Passwort"};

// What the person form sends (Greta Öhlmann, no links), with NUMBER, NAME and REMARK.
inline std::vector<std::pair<std::string, std::string>> PersonFields(const std::string& number,
                                                                     const std::string& name,
                                                                     const std::string& remark) {
  return {{"NummerFeld", number},
          {"NameFeld", name},
          {"VornameFeld", "Greta"},
          {"Rasse1Feld", "6"},
          {"Rasse2Feld", "100"},
          {"GeschlechtFeld", "w"},
          {"GeburtsdatumFeld", "12.12.2312"},
          {"TodesdatumFeld", ""},
          {"RangFeld", ""},
          {"TaetigkeitFeld", "Wirtin"},
          {"VaterFeld", "100"},
          {"MutterFeld", "100"},
          {"GeschwisterFeldVersteckt", ""},
          {"FamilienstandFeld", "l"},
          {"EhepartnerFeld", "100"},
          {"BemerkungFeld", remark}};
}

// What the planet form sends, with NUMBER, NAME and CLIMATE.
inline std::vector<std::pair<std::string, std::string>> PlanetFields(const std::string& number,
                                                                     const std::string& name,
                                                                     const std::string& climate) {
  return {{"NummerFeld", number}, {"BezeichnungFeld", name}, {"KlasseFeld", "N"},
          {"QuadrantFeld", "B"},  {"KlimaFeld", climate},    {"MondeFeld", "0"}};
}

inline const std::vector<SiteCommand>& SiteCommands() {
  // One aligned row per command, read like the site map:
  // clang-format off
  static const std::vector<SiteCommand> commands = {
      {"POST", "Anmelden",                   "",                            Role::Login,  kLoginFields},
      {"POST", "PersonAendern",              "Person &auml;ndern",          Role::Read,   {"Suchparameter"}},
      {"POST", "PersonAendernSpeichern",     "Person &auml;ndern",          Role::Save,   kPersonFields},
      {"POST", "PersonHinzufuegen",          "Person hinzuf&uuml;gen",      Role::Read,   {}},
      {"POST", "PersonHinzufuegenSpeichern", "Person hinzuf&uuml;gen",      Role::Save,   kPersonFields},
      {"POST", "PersonSuchen",               "Person suchen",               Role::Read,   {"Suchparameter"}},
      {"POST", "PlanetAendern",              "Planet &auml;ndern",          Role::Read,   {"Suchparameter"}},
      {"POST", "PlanetAendernSpeichern",     "Planet &auml;ndern",          Role::Save,   kPlanetFields},
      {"POST", "PlanetHinzufuegen",          "Planet hinzuf&uuml;gen",      Role::Form,   {}},
      {"POST", "PlanetHinzufuegenSpeichern", "Planet hinzuf&uuml;gen",      Role::Save,   kPlanetFields},
      {"POST", "PlanetSuchen",               "Planet suchen",               Role::Read,   {"Suchparameter"}},
      {"POST", "RasseAendern",               "Rasse &auml;ndern",           Role::Form,   {}},
      {"POST", "RasseHinzufuegen",           "Rasse hinzuf&uuml;gen",       Role::Form,   {}},
      {"POST", "RasseSuchen",                "Rasse suchen",                Role::Read,   {"Suchparameter"}},
      {"POST", "SchiffAendern",              "Raumschiff &auml;ndern",      Role::Form,   {}},
      {"POST", "SchiffHinzufuegen",          "Raumschiff hinzuf&uuml;gen",  Role::Form,   {}},
      {"POST", "SchiffSuchen",               "Raumschiff suchen",           Role::Read,   {"Suchparameter"}},
      {"GET",  "Anmelden",                   "",                            Role::Login,  kLoginFields},
      {"GET",  "Abmelden",                   "",                            Role::Logout, {}},
      {"GET",  "PersonAendernAuswaehlen",    "Person &auml;ndern",          Role::Read,   {"Nummer"}},
      {"GET",  "PersonSuchenAuswaehlen",     "Person suchen",               Role::Read,   {"Nummer"}},
      {"GET",  "PlanetAendernAuswaehlen",    "Planet &auml;ndern",          Role::Read,   {"Nummer"}},
      {"GET",  "PlanetSuchenAuswaehlen",     "Planet suchen",               Role::Read,   {"Nummer"}},
      {"GET",  "RasseSuchenAuswaehlen",      "Rasse suchen",                Role::Read,   {"Nummer"}},
      {"GET",  "SchiffSuchenAuswaehlen",     "Raumschiff suchen",           Role::Read,   {"Nummer"}},
  };
  // clang-format on
  return commands;
}

}  // namespace qorn_test
