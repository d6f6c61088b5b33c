// Catalogues our schema did not create, and the meaning of the statements on
// every backend: the saves refuse an empty name themselves on a catalogue
// without NOT NULL and foreign keys, and the name searches treat only '%' and
// '_' as special, so a backslash finds the same rows everywhere.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalogue_pages.h"

namespace qorn_test::pages {
namespace {

// --- Saves on a catalogue without constraints -------------------------------

class SavesWithoutConstraints : public CataloguePages {
 protected:
  bool WithoutConstraints() const override { return true; }

  void SetUp() override {
    CataloguePages::SetUp();
    Db().Run(
        "insert into personen (person_no, name, vorname, rasse1, rasse2, vater, mutter) "
        "values (1, 'Sorel', 'Ilka', 100, 100, 100, 100);"
        "insert into ehepartner (person_no, partner) values (1, 100);"
        "insert into geschwister (person_no, brusch) values (1, 100);"
        "insert into planeten values (1, 'Terrana', 'M', 'A', 'mild', 2)");
  }

  // Every row of the tables the saves write, in a fixed order.
  std::vector<Row> Contents() {
    std::vector<Row> rows;
    for (const char* query : {"select * from personen order by person_no",
                              "select * from ehepartner order by person_no, partner",
                              "select * from geschwister order by person_no, brusch",
                              "select * from planeten order by planet_id"}) {
      for (Row& row : Db().Rows(query)) rows.push_back(std::move(row));
    }
    return rows;
  }
};

TEST_P(SavesWithoutConstraints, RefuseAnEmptyNameAndStoreNothing) {
  const std::string person =
      "&Rasse1Feld=100&Rasse2Feld=100&VaterFeld=100&MutterFeld=100&EhepartnerFeld=100";
  const struct {
    std::string body;
    std::string title;
  } cases[] = {
      {"Kommando=PersonAendernSpeichern&NummerFeld=1&NameFeld=&VornameFeld=Ilka" + person,
       "Person &auml;ndern"},
      {"Kommando=PersonAendernSpeichern&NummerFeld=1&VornameFeld=Ilka" + person,
       "Person &auml;ndern"},
      {"Kommando=PersonHinzufuegenSpeichern&NummerFeld=&NameFeld=&VornameFeld=Neu" + person,
       "Person hinzuf&uuml;gen"},
      {"Kommando=PersonHinzufuegenSpeichern" + person, "Person hinzuf&uuml;gen"},
      {"Kommando=PlanetAendernSpeichern&NummerFeld=1&BezeichnungFeld=&KlasseFeld=M",
       "Planet &auml;ndern"},
      {"Kommando=PlanetAendernSpeichern&NummerFeld=1", "Planet &auml;ndern"},
      {"Kommando=PlanetHinzufuegenSpeichern&NummerFeld=&BezeichnungFeld=&KlimaFeld=kalt",
       "Planet hinzuf&uuml;gen"},
      {"Kommando=PlanetHinzufuegenSpeichern", "Planet hinzuf&uuml;gen"},
  };
  const std::vector<Row> before = Contents();
  for (const auto& c : cases) {
    EXPECT_EQ(Post(c.body), Page(c.title, kNotSaved)) << c.body;
    EXPECT_EQ(Contents(), before) << c.body;
  }
}

TEST_P(SavesWithoutConstraints, StoreANameOfOneBlankAsSent) {
  const std::string person = "&Rasse1Feld=100&Rasse2Feld=100&VaterFeld=100&MutterFeld=100";
  EXPECT_EQ(Post("Kommando=PersonAendernSpeichern&NummerFeld=1&NameFeld=+" + person),
            Page("Person &auml;ndern", kSaved));
  EXPECT_EQ(Db().Scalar("select name from personen where person_no = 1"), Value(" "));
  EXPECT_EQ(Post("Kommando=PlanetHinzufuegenSpeichern&BezeichnungFeld=+"),
            Page("Planet hinzuf&uuml;gen", kSaved));
  EXPECT_EQ(Db().Scalar("select bezeichnung from planeten where planet_id = 2"), Value(" "));
}

// Without foreign keys nothing but the save itself keeps link rows of a
// person who is not there out of the catalogue, nor the sentinel rows as they are.
TEST_P(SavesWithoutConstraints, StoreNothingForAMissingRecordOrTheSentinel) {
  const std::string links =
      "&NameFeld=Neu&Rasse1Feld=100&Rasse2Feld=100&VaterFeld=100&MutterFeld=100"
      "&GeschwisterFeldVersteckt=+1&EhepartnerFeld=1";
  const std::vector<Row> before = Contents();
  for (const char* number : {"2", "100"}) {
    EXPECT_EQ(Post("Kommando=PersonAendernSpeichern&NummerFeld=" + std::string(number) + links),
              Page("Person &auml;ndern", kNotSaved))
        << number;
    EXPECT_EQ(Post("Kommando=PlanetAendernSpeichern&NummerFeld=" + std::string(number) +
                   "&BezeichnungFeld=Neu"),
              Page("Planet &auml;ndern", kNotSaved))
        << number;
    EXPECT_EQ(Contents(), before) << number;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SavesWithoutConstraints,
                         testing::ValuesIn(qorn_test::pages::kProcessScope),
                         qorn_test::pages::PageParamName{});

// --- The name searches and the backslash -------------------------------------

// Names with backslashes in every position that matters; each one is stored
// as a person, a race, a planet and a ship.
const std::vector<std::string> kNames = {
    "Relais\\Sigma 7", "Pro\\%zent",  "Pro\\zent", "Unter\\_strich", "Unter\\xstrich",
    "Ende\\",          "Doppel\\\\t", "O\\'Brien", "O'Brien\\",      "Ohne Strich",
};

// LIKE as the statements mean it: '%' is any run of characters, '_' any one
// character, and every other character, the backslash included, is itself.
bool Like(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '%') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
      if (Like(text.substr(skip), pattern.substr(1))) return true;
    return false;
  }
  if (text.empty()) return false;
  if (pattern.front() != '_' && pattern.front() != text.front()) return false;
  return Like(text.substr(1), pattern.substr(1));
}

std::string SqlText(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// Whether the page shows `name` as a record found: in a result row or detail
// cell, or as the value of an edit form's field (not as an option of a list).
bool Shows(const std::string& page, const std::string& name) {
  return page.find("<BIG>" + name + "</BIG>") != std::string::npos ||
         page.find("VALUE=\"" + name + '"') != std::string::npos;
}

std::size_t ResultRows(const std::string& page) {
  std::size_t rows = 0;
  for (std::size_t at = page.find("CLASS=\"verweis\"><BIG>"); at != std::string::npos;
       at = page.find("CLASS=\"verweis\"><BIG>", at + 1))
    ++rows;
  return rows;
}

class BackslashSearches : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    std::string rows = "insert into klassen (klasse_id, bezeichnung) values (1, 'Kreuzer');";
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      const std::string name = SqlText(kNames[i]);
      rows += "insert into planeten (planet_id, bezeichnung) values (" + id + ", " + name + ");";
      rows += "insert into rassen (rasse_id, bezeichnung, heimatwelt) values (" + id + ", " + name +
              ", 100);";
      rows += "insert into personen (person_no, name, rasse1, rasse2, vater, mutter) values (" +
              id + ", " + name + ", 100, 100, 100, 100);";
      rows += "insert into raumschiffe (raumschiff_no, bezeichnung, klasse, captain) values (" +
              id + ", " + name + ", 1, 100);";
    }
    Db().Run(rows);
  }
};

TEST_P(BackslashSearches, FindWhatOnlyPercentAndUnderscoreMakeSpecial) {
  const char* const searches[] = {"PersonSuchen",  "PersonAendern", "PlanetSuchen",
                                  "PlanetAendern", "RasseSuchen",   "SchiffSuchen"};
  const char* const texts[] = {
      "is\\Sig",  // before an ordinary letter
      "o\\%z",    // before '%', which stays a wildcard
      "r\\_s",    // before '_', which stays a wildcard
      "e\\",      // at the end
      "\\\\",     // doubled
      "\\'",      // before an apostrophe
      "'B",       // an apostrophe next to a backslash in the names
      "n\\",      // an apostrophe before, the backslash at the end
      "\\",       // alone: every name holding one
  };
  for (const char* command : searches) {
    for (const char* text : texts) {
      const std::string page =
          Post(std::string("Kommando=") + command + "&Suchparameter=" + UrlEncode(text));
      std::size_t expected = 0;
      for (const std::string& name : kNames) {
        const bool found = Like(name, std::string("%") + text + "%");
        expected += found ? 1 : 0;
        EXPECT_EQ(Shows(page, name), found) << command << " for " << text << ": " << name;
      }
      ASSERT_GT(expected, 0u) << text;
      EXPECT_EQ(ResultRows(page), expected == 1 ? 0 : expected) << command << " for " << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BackslashSearches,
                         testing::ValuesIn(qorn_test::pages::kProcessScope),
                         qorn_test::pages::PageParamName{});

}  // namespace
}  // namespace qorn_test::pages
