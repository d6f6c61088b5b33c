// Saving planets on every backend: what each form field stores, what the
// database refuses, the next planet number, and adds running at the same time.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "catalogue_pages.h"

namespace {

using qorn_test::Backend;
using qorn_test::BackendParamName;
using qorn_test::Row;
using qorn_test::UrlEncode;
using namespace qorn_test::pages;

const std::string kEditTitle = "Planet &auml;ndern";
const std::string kAddTitle = "Planet hinzuf&uuml;gen";

// The five fields of the form as the browser posts them (Windows-1252).
struct Fields {
  std::string bezeichnung, klasse, quadrant, klima, monde;
};

// Every value is encoded because a bare + in a form body means a blank: "+4" moons and the number
// "+100" would otherwise arrive changed. The command goes in as it is, so it must consist of plain
// letters.
std::string FormBody(const std::string& command, const std::string& nummer, const Fields& f) {
  return "Kommando=" + command + "&NummerFeld=" + UrlEncode(nummer) +
         "&BezeichnungFeld=" + UrlEncode(f.bezeichnung) + "&KlasseFeld=" + UrlEncode(f.klasse) +
         "&QuadrantFeld=" + UrlEncode(f.quadrant) + "&KlimaFeld=" + UrlEncode(f.klima) +
         "&MondeFeld=" + UrlEncode(f.monde);
}

using PlanetSaves = CataloguePages;

// The stored row of planet `id` (UTF-8), empty when there is none.
std::vector<Row> StoredPlanet(qorn_test::Catalogue& db, const std::string& id) {
  // The columns come in the order of Fields, so a form and its stored row can be read side by
  // side. The result is a list of rows, which keeps a missing planet (no row) apart from a planet
  // whose fields are NULL (one row of nullopt).
  return db.Rows(
      "select bezeichnung, klasse, quadrant, klima, monde from planeten where planet_id = $1",
      {id});
}

// Each case saves planet 7 (stored as Vulkan, M, A, heiss, 3) from the form.
struct FieldCase {
  // Both the update and the add test use these cases. For a refused case `stored` is the untouched
  // planet 7 and matters to the update alone; the add test then expects no row.
  const char* what;
  Fields form;
  bool saved;
  Row stored;  // the row afterwards
};

// These are the values of the insert statements for planet 7 in text form, so a change there has
// to be made here too. The definition must stay above kFieldCases, which copies it during
// start-up; objects in one file are initialised from top to bottom.
const Row kVulkanBefore = {"Vulkan", "M", "A", "heiss", "3"};

// Each refused case has a single bad field. With the empty name the other four values are valid
// and differ from the stored ones, so an update that wrote them one by one would be noticed.
const FieldCase kFieldCases[] = {
    {"every field",
     {"Vulkan II", "L", "B", "kalt", "12"},
     true,
     {"Vulkan II", "L", "B", "kalt", "12"}},
    {"kein and empty fields are NULL",
     {"Vulkan", "", "K", "", ""},
     true,
     {"Vulkan", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    {"an empty quadrant is NULL, 0 moons is 0",
     {"Vulkan", "M", "", "heiss", "0"},
     true,
     {"Vulkan", "M", std::nullopt, "heiss", "0"}},
    {"lower-case k is stored as k",
     {"Vulkan", "M", "k", "heiss", "3"},
     true,
     {"Vulkan", "M", "k", "heiss", "3"}},
    {"a blank is not empty", {" ", " ", "D", " ", "3"}, true, {" ", " ", "D", " ", "3"}},
    {"apostrophes and umlauts as typed",
     {"T'Pau's W\xFCste", "M'", "C", "hei\xDF", "-1"},
     true,
     {"T'Pau's W\xC3\xBCste", "M'", "C", "hei\xC3\x9F", "-1"}},
    {"signed moons", {"Vulkan", "M", "A", "heiss", "+4"}, true, {"Vulkan", "M", "A", "heiss", "4"}},
    {"an empty name is refused", {"", "L", "B", "kalt", "12"}, false, kVulkanBefore},
    {"moons that are no number are refused",
     {"Vulkan", "M", "A", "heiss", "viele"},
     false,
     kVulkanBefore},
    {"moons with a fraction are refused",
     {"Vulkan", "M", "A", "heiss", "1.5"},
     false,
     kVulkanBefore},
    {"a quadrant of two letters is refused",
     {"Vulkan", "M", "AB", "heiss", "3"},
     false,
     kVulkanBefore},
};

TEST_P(PlanetSaves, UpdateStoresEachFieldOrRefusesTheWholeRow) {
  for (const FieldCase& c : kFieldCases) {
    // Every case starts from a fresh table, otherwise the row saved by one case would be the
    // starting point of the next and a refusal could no longer be compared with kVulkanBefore.
    Db().Reset();
    Db().Run("insert into planeten values (7, 'Vulkan', 'M', 'A', 'heiss', 3)");
    EXPECT_EQ(Post(FormBody("PlanetAendernSpeichern", "7", c.form)),
              Page(kEditTitle, c.saved ? kSaved : kNotSaved))
        << c.what;
    EXPECT_EQ(StoredPlanet(Db(), "7"), std::vector<Row>{c.stored}) << c.what;
  }
}

TEST_P(PlanetSaves, AddStoresEachFieldOrRefusesTheWholeRow) {
  for (const FieldCase& c : kFieldCases) {
    Db().Reset();
    // After the reset only the sentinel is left, so the new planet gets number 1, and that is
    // where the stored row is looked up.
    EXPECT_EQ(Post(FormBody("PlanetHinzufuegenSpeichern", "", c.form)),
              Page(kAddTitle, c.saved ? kSaved : kNotSaved))
        << c.what;
    const std::vector<Row> expected = c.saved ? std::vector<Row>{c.stored} : std::vector<Row>{};
    EXPECT_EQ(StoredPlanet(Db(), "1"), expected) << c.what;
    // The sentinel is counted too: 2 is the sentinel and the new planet, 1 the sentinel alone.
    // This also catches a refused planet that was stored under some number other than 1.
    EXPECT_EQ(Db().Count("select count(*) from planeten"), c.saved ? 2 : 1) << c.what;
  }
}

// A planet removed since its form was opened (an update that meets no row),
// the sentinel planet 100 in any spelling, and a number that is none: not
// saved, and nothing changes.
TEST_P(PlanetSaves, UpdateOfAMissingPlanetOrTheSentinelOrNoNumberStoresNothing) {
  Db().Run("insert into planeten values (7, 'Vulkan', 'M', 'A', 'heiss', 3)");
  // The other fields are valid throughout, so the number is the sole reason for each refusal.
  for (const char* nummer : {"999", "999999999", "100", "+100", "0100", "", "sieben", "7.0"}) {
    EXPECT_EQ(Post(FormBody("PlanetAendernSpeichern", nummer, {"Neu", "L", "B", "kalt", "1"})),
              Page(kEditTitle, kNotSaved))
        << "NummerFeld " << nummer;
  }
  // Planet 7 and the sentinel: an update that finds no row must not add one instead.
  EXPECT_EQ(Db().Count("select count(*) from planeten"), 2);
  EXPECT_EQ(StoredPlanet(Db(), "7"), std::vector<Row>{kVulkanBefore});
  EXPECT_EQ(StoredPlanet(Db(), "100"),
            (std::vector<Row>{{"Dummy", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
}

TEST_P(PlanetSaves, UpdateOfAPlanetRemovedAfterItsFormWasOpenedStoresNothing) {
  Db().Run("insert into planeten values (7, 'Vulkan', 'M', 'A', 'heiss', 3)");
  // An assertion that ends the test, because the rest proves nothing unless the planet was there
  // when its form was opened.
  ASSERT_NE(Get("Kommando=PlanetAendernAuswaehlen&Nummer=7").find("Vulkan"), std::string::npos);
  Db().Run("delete from planeten where planet_id = 7");
  EXPECT_EQ(Post(FormBody("PlanetAendernSpeichern", "7", {"Vulkan II", "M", "A", "heiss", "3"})),
            Page(kEditTitle, kNotSaved));
  // The save must not bring the deleted planet back.
  EXPECT_EQ(StoredPlanet(Db(), "7"), std::vector<Row>{});
}

// The update meets its row although no value changes: that is a save.
TEST_P(PlanetSaves, UpdateWithTheStoredValuesIsSaved) {
  // Planet 8 covers the values that are converted on the way: "K" and the empty fields become
  // NULL, which is what the row already holds. A save judged by the number of changed rows instead
  // of matched ones would be reported as failed for both planets.
  Db().Run(
      "insert into planeten values (7, 'Vulkan', 'M', 'A', 'heiss', 3), "
      "(8, 'Leer', null, null, null, null)");
  EXPECT_EQ(Post(FormBody("PlanetAendernSpeichern", "7", {"Vulkan", "M", "A", "heiss", "3"})),
            Page(kEditTitle, kSaved));
  EXPECT_EQ(Post(FormBody("PlanetAendernSpeichern", "8", {"Leer", "", "K", "", ""})),
            Page(kEditTitle, kSaved));
  EXPECT_EQ(StoredPlanet(Db(), "7"), std::vector<Row>{kVulkanBefore});
  EXPECT_EQ(StoredPlanet(Db(), "8"),
            (std::vector<Row>{{"Leer", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
}

// The new number is one above the largest but the sentinel, never the
// sentinel itself; the form's NummerFeld plays no part.
TEST_P(PlanetSaves, AddGivesTheNextNumberAboveTheLargestButNeverTheSentinel) {
  // Builds one insert statement for planets 1 to 99. The first row is written out here, so each
  // row added in the loop can begin with a comma.
  std::string ninety_nine = "insert into planeten values (1, 'P1', null, null, null, null)";
  for (int n = 2; n <= 99; ++n)
    ninety_nine +=
        ", (" + std::to_string(n) + ", 'P" + std::to_string(n) + "', null, null, null, null)";
  // With 99 as the largest, the next number would be 100, which belongs to the sentinel, so 101 is
  // expected. With planets 3 and 150 the answer is 151: the gaps below are not filled. The numbers
  // 42 and 7 in NummerFeld leave the result as it is.
  const struct {
    const char* what;
    std::string rows;
    const char* nummer_feld;
    const char* expected;
  } cases[] = {
      {"only the sentinel", "", "", "1"},
      {"only the sentinel, NummerFeld set", "", "42", "1"},
      {"planets 1 to 99", ninety_nine, "", "101"},
      {"largest 150",
       "insert into planeten values (3, 'A', null, null, null, null), "
       "(150, 'B', null, null, null, null)",
       "7", "151"},
      {"one above the sentinel", "insert into planeten values (101, 'A', null, null, null, null)",
       "", "102"},
  };
  for (const auto& c : cases) {
    Db().Reset();
    // The first two cases have no rows and thus no statement to run.
    if (!c.rows.empty()) Db().Run(c.rows);
    EXPECT_EQ(Post(FormBody("PlanetHinzufuegenSpeichern", c.nummer_feld, {"Neu", "", "A", "", ""})),
              Page(kAddTitle, kSaved))
        << c.what;
    // The new planet is found by its name, as its number is what is being tested. None of the
    // prepared rows may therefore be called Neu.
    EXPECT_EQ(Db().Scalar("select planet_id from planeten where bezeichnung = 'Neu'"),
              qorn_test::Value(c.expected))
        << c.what;
  }
}

// The largest number the backend's planet_id holds leaves no number above it.
TEST_P(PlanetSaves, AddIsRefusedWhenNoNumberIsLeft) {
  // On SQLite this is the largest signed 64-bit integer, on the others ten nines. Adding one would
  // leave the range, so the add must be refused and not wrap round or reuse a lower number.
  const char* largest = OnSqlite(GetParam()) ? "9223372036854775807" : "9999999999";
  Db().Run(std::string("insert into planeten values (") + largest +
           ", 'Letzter', null, null, null, null)");
  EXPECT_EQ(Post(FormBody("PlanetHinzufuegenSpeichern", "", {"Neu", "", "", "", ""})),
            Page(kAddTitle, kNotSaved));
  // The sentinel and Letzter; the refused planet is not stored under any number.
  EXPECT_EQ(Db().Count("select count(*) from planeten"), 2);
}

// In browser scope the page says that it was not saved, and why.
TEST_P(PlanetSaves, LoggedOutSavesShowTitleAndFootOnlyAndStoreNothing) {
  LogOut();
  EXPECT_EQ(Post(FormBody("PlanetAendernSpeichern", "100", {"Neu", "", "", "", ""})),
            Page(kEditTitle, LoggedOutSave()));
  EXPECT_EQ(Post(FormBody("PlanetHinzufuegenSpeichern", "", {"Neu", "", "", "", ""})),
            Page(kAddTitle, LoggedOutSave()));
  // Counting by name covers both requests at once: a sentinel renamed by the update and a new row
  // from the add would each show up here.
  EXPECT_EQ(Db().Count("select count(*) from planeten where bezeichnung = 'Neu'"), 0);
}

// Planet and person adds on many threads at once, taking turns within each
// thread: every one is saved, under a number of its own in its table.
TEST_P(PlanetSaves, ConcurrentPlanetAndPersonAddsEachGetANumberOfTheirOwn) {
  // Six threads with eight adds of each kind make 48 planets and 48 persons.
  constexpr int kThreads = 6;
  constexpr int kAddsPerThread = 8;  // of each kind
  const std::string planet_saved = Page(kAddTitle, kSaved);
  const std::string person_saved = Page("Person hinzuf&uuml;gen", kSaved);
  // Has its full size before the threads start. Each thread writes to its own element, so no lock
  // is needed as long as the outer vector does not grow.
  std::vector<std::vector<std::string>> failures(kThreads);
  {
    // The jthread destructor joins, so the end of this block waits for all threads. The failures
    // and the tables may be read only after it.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value, because the loop goes on changing t while the
      // threads run. The rest is captured by reference and declared outside the block, so it
      // outlives them.
      threads.emplace_back([&, t] {
        // All adds of a thread share this name, so rows can be told apart by their number alone.
        const std::string name = std::to_string(t);
        auto& failed = failures[static_cast<std::size_t>(t)];
        for (int i = 0; i < kAddsPerThread; ++i) {
          const std::string planet =
              Post(FormBody("PlanetHinzufuegenSpeichern", "", {name, "", "", "", ""}));
          // Keeps the whole unexpected page, so the comparison after the join prints what the
          // server answered.
          if (planet != planet_saved) failed.push_back(planet);
          const std::string person = Post("Kommando=PersonHinzufuegenSpeichern&NameFeld=" + name);
          if (person != person_saved) failed.push_back(person);
        }
      });
    }
  }
  for (const auto& of_thread : failures) EXPECT_EQ(of_thread, std::vector<std::string>{});
  constexpr int kAdds = kThreads * kAddsPerThread;
  // From 100 adds on, the sentinel's number would be skipped and the largest number would be one
  // above the count, so the check on the maximum below would no longer hold.
  static_assert(kAdds < 100, "the numbers run from 1 without reaching the sentinel");
  for (const char* table : {"planeten", "personen"}) {
    const std::string id = std::string(table) == "planeten" ? "planet_id" : "person_no";
    // The two checks work together: 48 different numbers with 48 as the largest, counted from 1,
    // leave neither a duplicate nor a gap. The sentinel is excluded, since its 100 would otherwise
    // be the maximum. The table names come from the fixed list above, so they can be joined into
    // the SQL text.
    EXPECT_EQ(
        Db().Count("select count(distinct " + id + ") from " + table + " where " + id + " <> 100"),
        kAdds)
        << table;
    EXPECT_EQ(Db().Count("select max(" + id + ") from " + table + " where " + id + " <> 100"),
              kAdds)
        << table;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, PlanetSaves, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
