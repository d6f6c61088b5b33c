// The spaceship pages on every backend: the ship search and one ship by
// number with its class data and captain link. The decimals case is served
// by a Site of a German and one of an English locale.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "catalogue_pages.h"

namespace {

using qorn_test::Backend;
using qorn_test::BackendParamName;
using namespace qorn_test::pages;

const std::string kTitle = "Raumschiff suchen";

// The cell contents of a ship detail table, units included.
struct ShipCells {
  std::string bezeichnung, reg_no, klasse, typ, captain, indienststellung, besatzung, laenge,
      breite, hoehe, masse, hoechstgeschw, betreiber, besonderheit, status, bemerkung;
};

std::string ShipTable(const ShipCells& s) {
  return kTable + ShipRow("Bezeichnung", s.bezeichnung) + ShipRow("Registriernummer", s.reg_no) +
         ShipRow("Klasse", s.klasse) + ShipRow("Typ", s.typ) + ShipRow("Captain", s.captain) +
         ShipRow("Indienststellung", s.indienststellung) + ShipRow("Besatzung", s.besatzung) +
         ShipRow("L&auml;nge", s.laenge) + ShipRow("Breite", s.breite) +
         ShipRow("H&ouml;he", s.hoehe) + ShipRow("Masse", s.masse) +
         ShipRow("H&ouml;chstgeschwindigkeit", s.hoechstgeschw) +
         ShipRow("Betreiber", s.betreiber) + ShipRow("Besonderheit", s.besonderheit) +
         ShipRow("Status", s.status) + ShipRow("Bemerkung", s.bemerkung) + kTableEnd;
}

std::string Captain(const std::string& id, const std::string& name) {
  return Link("PersonSuchenAuswaehlen", id, name);
}

std::string ShipListRow(const std::string& id, const std::string& text, const std::string& klasse) {
  return ResultRow("SchiffSuchenAuswaehlen", id, text, klasse);
}

const ShipCells kEnterprise = {"Enterprise",
                               "NCC-1701",
                               "Constitution",
                               "Kreuzer",
                               Captain("5", "Kirk, James"),
                               "2245",
                               "430",
                               "289 Meter",
                               "127 Meter",
                               "73 Meter",
                               "1000000 Tonnen",
                               "Warp 9",
                               "F\xF6"
                               "deration",
                               "Untertasse &amp; &lt;Rumpf>",
                               "aktiv",
                               "Flaggschiff"};
const ShipCells kGalileo = {"Galileo",  "",       "Shuttle", "F\xE4hre", Captain("6", "Spock"),
                            "",         "",       "7 Meter", "4 Meter",  "3 Meter",
                            "0 Tonnen", "Warp 0", "",        "",         "",
                            ""};
// A class of NULLs: no unit and no "Warp " without a number; captain 100 is nobody.
const ShipCells kGeist = {"Geist", "X-1", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};

class ShipPages : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    // Ships 4 and 5 name a class and a captain that do not exist.
    Db().Run(
        "insert into personen (person_no, name, vorname) values (5, 'Kirk', 'James'), "
        "(6, 'Spock', null);"
        "insert into klassen values (1, 'Constitution', 'Kreuzer', 430, 289, 127, 73, 1000000, "
        "9, 'F\xC3\xB6"
        "deration', 'Untertasse & <Rumpf>');"
        "insert into klassen values (2, 'Shuttle', 'F\xC3\xA4hre', null, 7, 4, 3, 0, 0, null, null);"
        "insert into klassen (klasse_id) values (3);"
        "insert into klassen (klasse_id, bezeichnung, laenge, breite, hoehe, hoechstgeschw) "
        "values (4, 'Messung', 12.5, 300.0, 0.25, 9.975);"
        "insert into raumschiffe values (1, 'Enterprise', 'NCC-1701', '2245', 'aktiv', "
        "'Flaggschiff', 1, 5);"
        "insert into raumschiffe values (2, 'Galileo', null, null, null, null, 2, 6);"
        "insert into raumschiffe values (3, 'Geist', 'X-1', null, null, null, 3, 100);"
        "insert into raumschiffe values (4, 'Verirrt', null, null, null, null, 99, 5);"
        "insert into raumschiffe values (5, 'Ohne', null, null, null, null, 1, 77);"
        "insert into raumschiffe values (6, 'Zephyr', 'Z-9', null, null, null, 4, 100)");
  }
};

TEST_P(ShipPages, ShowsTheWholeDetailOfEachShipByNumber) {
  const struct {
    const char* nummer;
    std::string content;
  } cases[] = {
      {"1", ShipTable(kEnterprise)},
      {"2", ShipTable(kGalileo)},
      {"3", ShipTable(kGeist)},
      {"4", kNoEntries},  // its class does not exist
      {"5", kNoEntries},  // its captain does not exist
      {"999", kNoEntries},
      {"", ""},
      {"eins", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(std::string("Kommando=SchiffSuchenAuswaehlen&Nummer=") + c.nummer),
              Page(kTitle, c.content))
        << "Nummer " << c.nummer;
  }
}

TEST_P(ShipPages, SearchListsShipsByNameWithRegistryNumberOnlyWhenPresent) {
  const struct {
    const char* search;
    std::string content;
  } cases[] = {
      {"", kTable + ShipListRow("1", "Enterprise NCC-1701", "Constitution") +
               ShipListRow("2", "Galileo", "Shuttle") + ShipListRow("3", "Geist X-1", "") +
               ShipListRow("6", "Zephyr Z-9", "Messung") + kTableEnd},
      {"G", kTable + ShipListRow("2", "Galileo", "Shuttle") + ShipListRow("3", "Geist X-1", "") +
                kTableEnd},
      {"Enter", ShipTable(kEnterprise)},
      {"e_s", ShipTable(kGeist)},
      {"Verirrt", kNoEntries},
      {"Ohne", kNoEntries},
      {"enterprise", kNoEntries},  // letter case counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Post("Kommando=SchiffSuchen&Suchparameter=" + qorn_test::UrlEncode(c.search)),
              Page(kTitle, c.content))
        << "search " << c.search;
  }
}

// The decimal separator of the locale the server runs under, read from its
// regional settings when the Site is made: a Site of each locale serves the
// same ship. The separator is no matter of the login scope: process scope only.
TEST_P(ShipPages, DecimalsUseTheSeparatorOfTheServersLocale) {
  if (GetParam().scope != operationen::LoginScope::Process)
    GTEST_SKIP() << "one login scope is enough";
  const struct {
    const char* locale;
    const char* laenge;
    const char* breite;
    const char* hoehe;
    const char* hoechstgeschw;
  } locales[] = {
      {"de_DE.UTF-8", "12,5 Meter", "300 Meter", "0,25 Meter", "Warp 9,975"},
      {"en_US.UTF-8", "12.5 Meter", "300 Meter", "0.25 Meter", "Warp 9.975"},
  };
  for (const auto& l : locales) {
    const std::string locale = l.locale;
    const qornisapi::SettingsRead read =
        qornisapi::ReadSettings([&locale](std::string_view name) -> std::optional<std::string> {
          if (name == "LC_ALL") return locale;
          return std::nullopt;
        });
    ASSERT_TRUE(read.problems.empty());
    const qorn_test::SiteDouble site(read.settings);
    ASSERT_EQ(site.PostPage(qorn_test::LoginBody(Db().DataSource(), Db().User(), Db().Password())),
              kToStartPage);
    EXPECT_EQ(site.GetPage("Kommando=SchiffSuchenAuswaehlen&Nummer=6"),
              Page(kTitle, ShipTable({"Zephyr", "Z-9", "Messung", "", "", "", "", l.laenge,
                                      l.breite, l.hoehe, "", l.hoechstgeschw, "", "", "", ""})))
        << l.locale;
  }
}

// In browser scope with the line that nobody is logged in, the pages that
// hold only their title too.
TEST_P(ShipPages, LoggedOutPagesHoldHeadAndFootOnly) {
  LogOut();
  EXPECT_EQ(Post("Kommando=SchiffSuchen&Suchparameter="), Page(kTitle, LoggedOut()));
  EXPECT_EQ(Get("Kommando=SchiffSuchenAuswaehlen&Nummer=1"), Page(kTitle, LoggedOut()));
  EXPECT_EQ(Post("Kommando=SchiffAendern"), Page("Raumschiff &auml;ndern", LoggedOut()));
  EXPECT_EQ(Post("Kommando=SchiffHinzufuegen"), Page("Raumschiff hinzuf&uuml;gen", LoggedOut()));
}

INSTANTIATE_TEST_SUITE_P(Backends, ShipPages, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
