// The meaning of the statements on every backend: the name searches treat
// only '%' and '_' as special, so a backslash finds the same rows everywhere.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalogue_pages.h"

namespace qorn_test::pages {
namespace {

// --- The name searches and the backslash -------------------------------------

// Names with backslashes in every position that matters; each one is stored
// as a person, a race, a planet and a ship.
const std::vector<std::string> kNames = {
    "Relais\\Sigma 7", "Pro\\%zent", "Pro\\zent", "Unter\\_strich", "Unter\\xstrich",
    "Ende\\",          "Doppel\\\\t", "O\\'Brien", "O'Brien\\",     "Ohne Strich",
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
    std::string rows =
        "insert into klassen (klasse_id, bezeichnung) values (1, 'Kreuzer');";
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      const std::string name = SqlText(kNames[i]);
      rows += "insert into planeten (planet_id, bezeichnung) values (" + id + ", " + name + ");";
      rows += "insert into rassen (rasse_id, bezeichnung, heimatwelt) values (" + id + ", " + name + ", 100);";
      rows += "insert into personen (person_no, name, rasse1, rasse2, vater, mutter) values (" + id + ", " + name +
              ", 100, 100, 100, 100);";
      rows += "insert into raumschiffe (raumschiff_no, bezeichnung, klasse, captain) values (" + id + ", " + name +
              ", 1, 100);";
    }
    Db().Run(rows);
  }
};

TEST_P(BackslashSearches, FindWhatOnlyPercentAndUnderscoreMakeSpecial) {
  const char* const searches[] = {"PersonSuchen", "PersonAendern", "PlanetSuchen",
                                  "PlanetAendern", "RasseSuchen",  "SchiffSuchen"};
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
      const std::string page = Post(std::string("Kommando=") + command + "&Suchparameter=" + UrlEncode(text));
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

INSTANTIATE_TEST_SUITE_P(Backends, BackslashSearches, testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendParamName{});

}  // namespace
}  // namespace qorn_test::pages
