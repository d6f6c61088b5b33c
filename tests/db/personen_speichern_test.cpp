// Saving persons on every backend: what each form field stores, how the
// sibling list is read, the spouse row, what makes a save roll back, the next
// person number, adds running at the same time, and text that goes through the
// form and back unchanged.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "personen_seiten.h"

namespace {

using qorn_test::Backend;
using qorn_test::BackendParamName;
using qorn_test::Row;
using qorn_test::Value;
using namespace qorn_test::personen;

// Person 7 before each edit: one sibling (12), one spouse (57). Person 9 has
// a sibling of its own. Every number a case chooses exists, so only the case's
// point can make the database refuse the save.
constexpr std::string_view kSaveSql = R"sql(
INSERT INTO rassen (rasse_id, bezeichnung, heimatwelt) VALUES (1, 'Mensch', 100);
INSERT INTO personen (person_no, name, vorname, rasse1, rasse2, vater, mutter) VALUES
  (7, 'Sieben', 'Alt', 1, 100, 100, 100), (9, 'Neun', NULL, 1, 100, 100, 100),
  (12, 'Zwoelf', NULL, 1, 100, 100, 100), (57, 'Siebenundfuenfzig', NULL, 1, 100, 100, 100),
  (201, 'Zweihunderteins', NULL, 1, 100, 100, 100), (5000, 'Fuenftausend', NULL, 1, 100, 100, 100);
INSERT INTO geschwister (person_no, brusch) VALUES (7, 12), (9, 12);
INSERT INTO ehepartner (person_no, partner) VALUES (7, 57);
)sql";

// For edits only; adds are compared with the same texts under kAddTitle.
const std::string kSavedPage = Page(kEditTitle, kSaved);
const std::string kNotSavedPage = Page(kEditTitle, kNotSaved);

// A valid edit on top of kSaveSql, which tests then change in single fields. The given name "Neu"
// differs from the stored "Alt", so reading `vorname` afterwards tells whether the update took
// effect. The sibling list carries a blank before each number, the first included. Death date and
// remark stay empty.
PostedPerson EditOfSeven() {
  PostedPerson p;
  p.number = "7";
  p.name = "Sieben";
  p.given_name = "Neu";
  p.race1 = "1";
  p.race2 = "100";
  p.sex = "w";
  p.born = "2300";
  p.rank = "Leutnant";
  p.occupation = "Pilotin";
  p.father = "9";
  p.mother = "100";
  p.siblings = " 12";
  p.marital_status = "l";
  p.spouse = "57";
  return p;
}

// Loads kSaveSql before each test and reads the tables directly, so that what is stored is checked
// apart from what the page claims. A test that needs other rows calls Db().Reset() first.
class PersonSaves : public CataloguePages {
 protected:
  void SetUp() override {
    CataloguePages::SetUp();
    Db().Run(kSaveSql);
  }
  // Returns the first column of each row, with SQL NULL as the text "NULL". The statement must
  // take the person as $1.
  std::vector<std::string> Column(std::string_view sql, const std::string& person) {
    std::vector<std::string> values;
    for (const Row& row : Db().Rows(sql, {person})) values.push_back(row.at(0).value_or("NULL"));
    return values;
  }
  // Sorted, so a comparison does not depend on the order in which the rows were inserted: the list
  // " 57 12" is expected as 12, 57.
  std::vector<std::string> Siblings(const std::string& person) {
    return Column("select brusch from geschwister where person_no = $1 order by brusch", person);
  }
  std::vector<std::string> Spouses(const std::string& person) {
    return Column("select partner from ehepartner where person_no = $1 order by partner", person);
  }
  // The column name is pasted into the statement, so it must be a literal from the tests; only the
  // person is bound. NULL comes back as an empty Value here, not as the text "NULL" that Column
  // gives.
  Value Stored(const std::string& column, const std::string& person) {
    return Db().Scalar("select " + column + " from personen where person_no = $1", {person});
  }
};

// One edit of person 7 that differs from EditOfSeven in a single field. The last two members
// default to a given name saved as "Neu", so a case that expects a refusal has to name "Alt"
// itself.
struct EditCase {
  const char* what;
  std::string PostedPerson::*field;  // the one field the case changes
  const char* sent;
  bool saved;
  std::vector<std::string> siblings;  // of person 7 afterwards
  std::vector<std::string> spouses;
  const char* column = "vorname";  // and what it holds afterwards
  Value stored = "Neu";
};

// The sibling cases fix how the list is read: a number counts only with a blank before it, so "12
// 57" stores 57 alone. Repeats give one row, while 100, a leading zero and a number too large for
// 64 bits are passed over without failing the save. A well-formed number of a missing person,
// 4242, does fail it. Each refused case expects sibling 12, spouse 57 and "Alt", the state before
// the edit, so a partial save would show.
const EditCase kEditCases[] = {
    {"every field as sent", &PostedPerson::given_name, "Neu", true, {"12"}, {"57"}},
    {"57 then 12 give 12 then 57", &PostedPerson::siblings, " 57 12", true, {"12", "57"}, {"57"}},
    {"no blank before 12 gives 57 only", &PostedPerson::siblings, "12 57", true, {"57"}, {"57"}},
    {"12 twice gives one row", &PostedPerson::siblings, " 12 12", true, {"12"}, {"57"}},
    {"100 gives no row", &PostedPerson::siblings, " 100", true, {}, {"57"}},
    {"an empty list removes every sibling", &PostedPerson::siblings, "", true, {}, {"57"}},
    {"a leading zero gives no row", &PostedPerson::siblings, " 012", true, {}, {"57"}},
    {"201 and 5000 give rows", &PostedPerson::siblings, " 201 5000", true, {"201", "5000"}, {"57"}},
    {"a number beyond 64 bits is passed over",
     &PostedPerson::siblings,
     " 99999999999999999999 12",
     true,
     {"12"},
     {"57"}},
    {"spouse 100 removes the spouse row", &PostedPerson::spouse, "100", true, {"12"}, {}},
    {"an empty spouse is 100", &PostedPerson::spouse, "", true, {"12"}, {}},
    {"a new spouse replaces the old", &PostedPerson::spouse, "9", true, {"12"}, {"9"}},
    {"an empty given name stores NULL",
     &PostedPerson::given_name,
     "",
     true,
     {"12"},
     {"57"},
     "vorname",
     std::nullopt},
    {"a blank given name stores a blank",
     &PostedPerson::given_name,
     " ",
     true,
     {"12"},
     {"57"},
     "vorname",
     " "},
    {"an apostrophe and SQL are stored as typed",
     &PostedPerson::rank,
     "O'Brien'); delete from personen; --",
     true,
     {"12"},
     {"57"},
     "rang",
     "O'Brien'); delete from personen; --"},
    {"an empty first race stores 100",
     &PostedPerson::race1,
     "",
     true,
     {"12"},
     {"57"},
     "rasse1",
     "100"},
    {"an empty father stores 100", &PostedPerson::father, "", true, {"12"}, {"57"}, "vater", "100"},
    {"an empty name stores nothing",
     &PostedPerson::name,
     "",
     false,
     {"12"},
     {"57"},
     "vorname",
     "Alt"},
    {"a race that is no whole number stores nothing",
     &PostedPerson::race1,
     "1a",
     false,
     {"12"},
     {"57"},
     "vorname",
     "Alt"},
    {"a spouse that is no whole number stores nothing",
     &PostedPerson::spouse,
     "x",
     false,
     {"12"},
     {"57"},
     "vorname",
     "Alt"},
    {"a race that does not exist stores nothing",
     &PostedPerson::race1,
     "55",
     false,
     {"12"},
     {"57"},
     "vorname",
     "Alt"},
    {"a sibling that does not exist undoes the update",
     &PostedPerson::siblings,
     " 4242",
     false,
     {"12"},
     {"57"},
     "vorname",
     "Alt"},
};

TEST_P(PersonSaves, StoresTheEditedFieldsAndReplacesTheLinks) {
  for (const EditCase& c : kEditCases) {
    // Earlier cases have changed person 7 and its links, so each case starts from a fresh
    // catalogue.
    Db().Reset();
    Db().Run(kSaveSql);
    PostedPerson form = EditOfSeven();
    // `c.field` points to a member of PostedPerson, so this line overwrites whichever field the
    // case names, be it the siblings or the spouse.
    form.*c.field = std::string(c.sent);
    EXPECT_EQ(Post(SaveBody("PersonAendernSpeichern", form)), c.saved ? kSavedPage : kNotSavedPage)
        << c.what;
    EXPECT_EQ(Siblings("7"), c.siblings) << c.what;
    EXPECT_EQ(Spouses("7"), c.spouses) << c.what;
    // Checked for refused cases too: the given name was sent as "Neu", so finding "Alt" shows that
    // the update was undone or never made.
    EXPECT_EQ(Stored(c.column, "7"), c.stored) << c.what;
  }
}

// The case table reads back one column per case; this test reads them together. It fills death
// date and remark, which EditOfSeven leaves empty, so that each of the thirteen columns receives a
// value.
TEST_P(PersonSaves, StoresEveryColumnOfTheEdit) {
  PostedPerson form = EditOfSeven();
  form.died = "2390";
  form.remark = "Bemerkt";
  ASSERT_EQ(Post(SaveBody("PersonAendernSpeichern", form)), kSavedPage);
  EXPECT_EQ(Db().Rows("select name, vorname, rasse1, rasse2, geschlecht, geburtsdatum, todesdatum, "
                      "rang, taetigkeit, vater, mutter, familienstand, bemerkung "
                      "from personen where person_no = 7"),
            (std::vector<Row>{{"Sieben", "Neu", "1", "100", "w", "2300", "2390", "Leutnant",
                               "Pilotin", "9", "100", "l", "Bemerkt"}}));
}

// Links are stored in one direction. Saving 7 with sibling 9 replaces 7's row for 12, but 9 keeps
// its own row for 12 and gets none for 7. Likewise 57 is 7's spouse and has no row of its own.
TEST_P(PersonSaves, WritesTheLinksOfTheSavedPersonsSideOnly) {
  PostedPerson form = EditOfSeven();
  form.siblings = " 9";
  ASSERT_EQ(Post(SaveBody("PersonAendernSpeichern", form)), kSavedPage);
  EXPECT_EQ(Siblings("7"), std::vector<std::string>{"9"});
  EXPECT_EQ(Siblings("9"), std::vector<std::string>{"12"}) << "the sibling's own rows stay";
  EXPECT_EQ(Spouses("57"), std::vector<std::string>{});
}

// "7 " and "7;" begin with a valid number, so reading only the leading digits would change person
// 7. The form carries "Anders", and the single check after the loop covers all four attempts.
TEST_P(PersonSaves, RefusesAnEditWithoutAWholeNumber) {
  for (const char* number : {"", "7 ", "sieben", "7;"}) {
    PostedPerson form = EditOfSeven();
    form.number = number;
    form.given_name = "Anders";
    EXPECT_EQ(Post(SaveBody("PersonAendernSpeichern", form)), kNotSavedPage) << number;
  }
  EXPECT_EQ(Stored("vorname", "7"), Value("Alt"));
}

// A person removed since the form was opened (the update meets no row) and
// the sentinel person 100 in any spelling: not saved, and neither the row nor
// a sibling or spouse link is stored.
TEST_P(PersonSaves, StoresNothingForAMissingPersonOrTheSentinel) {
  // Taken before the attempts, so the comparison after the loop covers the other persons and the
  // sentinel as well as the numbers sent.
  const std::vector<Row> before =
      Db().Rows("select person_no, name, vorname, rasse1, vater from personen order by person_no");
  PostedPerson form = EditOfSeven();
  form.siblings = " 12 57";
  form.spouse = "9";
  // "+100" and "0100" are whole numbers equal to 100, so the sentinel has to be recognised by
  // value and not by its spelling.
  for (const std::string number : {"4242", "999999999", "100", "+100", "0100"}) {
    form.number = number;
    EXPECT_EQ(Post(SaveBody("PersonAendernSpeichern", form)), kNotSavedPage) << number;
  }
  EXPECT_EQ(
      Db().Rows("select person_no, name, vorname, rasse1, vater from personen order by person_no"),
      before);
  // The rows of kSaveSql and no more: siblings 7 to 12 and 9 to 12, and the spouse row 7 to 57.
  EXPECT_EQ(Db().Count("select count(*) from geschwister"), 2);
  EXPECT_EQ(Db().Count("select count(*) from ehepartner"), 1);
}

TEST_P(PersonSaves, StoresNothingForAPersonRemovedAfterTheFormWasOpened) {
  // Shows that the form for person 9 could be opened while the row still existed, which makes the
  // later refusal a matter of the removal.
  ASSERT_NE(Get("Kommando=PersonAendernAuswaehlen&Nummer=9").find("Neun"), std::string::npos);
  // The sibling row goes first because it belongs to the person deleted after it.
  Db().Run("delete from geschwister where person_no = 9; delete from personen where person_no = 9");
  PostedPerson form = EditOfSeven();
  form.number = "9";
  form.name = "Neun";
  // EditOfSeven names person 9 as father. Left like that, the save could fail over the father
  // instead of the missing row.
  form.father = "100";
  EXPECT_EQ(Post(SaveBody("PersonAendernSpeichern", form)), kNotSavedPage);
  EXPECT_EQ(Db().Count("select count(*) from personen where person_no = 9"), 0);
  EXPECT_EQ(Siblings("9"), std::vector<std::string>{});
  EXPECT_EQ(Spouses("9"), std::vector<std::string>{});
}

// The same edit of person 7 saved twice: the second update meets its row,
// changes no value, and is a save all the same.
TEST_P(PersonSaves, SavesAnEditThatChangesNothing) {
  // Takes in every column of the table, including those this test does not name, so a change by
  // the second save would show in any of them.
  const std::string everything = "select * from personen order by person_no";
  ASSERT_EQ(Post(SaveBody("PersonAendernSpeichern", EditOfSeven())), kSavedPage);
  const std::vector<Row> stored = Db().Rows(everything);
  EXPECT_EQ(Post(SaveBody("PersonAendernSpeichern", EditOfSeven())), kSavedPage);
  EXPECT_EQ(Db().Rows(everything), stored);
  EXPECT_EQ(Siblings("7"), std::vector<std::string>{"12"});
  EXPECT_EQ(Spouses("7"), std::vector<std::string>{"57"});
}

// The highest number in kSaveSql is 5000, so the new person becomes 5001. The links must be stored
// under that number and not under the 7 that the form sends.
TEST_P(PersonSaves, GivesTheNewPersonTheNextNumberWithItsLinks) {
  PostedPerson form = EditOfSeven();
  form.number = "7";  // read and ignored
  form.name = "Neuling";
  form.siblings = " 57 12";
  form.spouse = "9";
  EXPECT_EQ(Post(SaveBody("PersonHinzufuegenSpeichern", form)), Page(kAddTitle, kSaved));
  EXPECT_EQ(Stored("name", "5001"), Value("Neuling"));
  EXPECT_EQ(Stored("vorname", "7"), Value("Alt")) << "the number field is not used";
  EXPECT_EQ(Siblings("5001"), (std::vector<std::string>{"12", "57"}));
  EXPECT_EQ(Spouses("5001"), std::vector<std::string>{"9"});
}

// The sentinel's 100 must not count as the highest number, or the first person would get 101
// instead of 1. After 99 the next number would be 100, which is taken, so it is skipped and 101
// follows. The form sends only a name, which also shows that an empty race is stored as 100 and
// that empty sibling and spouse fields create no rows.
TEST_P(PersonSaves, NumbersAroundTheSentinel) {
  const struct {
    const char* what;
    const char* catalogue;
    const char* number;
  } cases[] = {
      {"only the sentinel gives 1", "", "1"},
      {"99 gives 101, never 100",
       "INSERT INTO personen (person_no, name, rasse1, rasse2, vater, mutter) "
       "VALUES (99, 'Neunundneunzig', 100, 100, 100, 100)",
       "101"},
  };
  for (const auto& c : cases) {
    Db().Reset();
    // An empty string adds nothing, so that case runs on what Reset() leaves, with the sentinel as
    // the only person.
    if (*c.catalogue != '\0') Db().Run(c.catalogue);
    PostedPerson form;
    form.name = "Erster";
    EXPECT_EQ(Post(SaveBody("PersonHinzufuegenSpeichern", form)), Page(kAddTitle, kSaved))
        << c.what;
    EXPECT_EQ(Stored("name", c.number), Value("Erster")) << c.what;
    EXPECT_EQ(Stored("rasse1", c.number), Value("100")) << c.what;
    EXPECT_EQ(Db().Count("select count(*) from ehepartner"), 0) << c.what;
    EXPECT_EQ(Db().Count("select count(*) from geschwister"), 0) << c.what;
  }
}

TEST_P(PersonSaves, StoresNoNewPersonWithoutAName) {
  PostedPerson form;
  form.given_name = "Namenlos";
  EXPECT_EQ(Post(SaveBody("PersonHinzufuegenSpeichern", form)), Page(kAddTitle, kNotSaved));
  // Six persons from kSaveSql and the sentinel.
  EXPECT_EQ(Db().Count("select count(*) from personen"), 7);
}

// Adds that compute the next number at the same time could pick the same one, and one of them
// would then fail or collide. The test wants all 200 saved, so a refusal is as wrong as a
// duplicate.
TEST_P(PersonSaves, GivesTwoHundredParallelAddsDistinctNumbers) {
  constexpr int kAdds = 200;
  std::vector<std::string> pages(kAdds);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kAdds; ++i) {
    // `i` is captured by value because the loop goes on changing it while the thread runs. The
    // rest is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      PostedPerson form;
      form.name = "Parallel " + std::to_string(i);
      form.siblings = " 12";
      // Each thread writes only its own element of a vector that is already at full size, so no
      // lock is needed. The pages are read after the joins.
      pages[static_cast<std::size_t>(i)] = Post(SaveBody("PersonHinzufuegenSpeichern", form));
    });
  }
  // Set once all threads exist; until then they spin, so the adds start close together instead of
  // one by one as the threads are created.
  go = true;
  for (std::thread& t : threads) t.join();
  int saved = 0;
  for (const std::string& page : pages) saved += page == Page(kAddTitle, kSaved) ? 1 : 0;
  EXPECT_EQ(saved, kAdds);
  EXPECT_EQ(Db().Count("select count(*) from personen where name like 'Parallel %'"), kAdds);
  // Together with the maximum below this proves there are no gaps: 200 distinct numbers above 5000
  // with a highest of 5200 can only be 5001 to 5200.
  EXPECT_EQ(Db().Count("select count(distinct person_no) from personen where person_no > 5000"),
            kAdds);
  EXPECT_EQ(Db().Count("select max(person_no) from personen"), 5000 + kAdds);
  // One row per add, so no thread's sibling link was lost or written twice.
  EXPECT_EQ(Db().Count("select count(*) from geschwister where person_no > 5000"), kAdds);
}

// Decodes what a browser decodes in an attribute value written by the pages.
std::string AttributeText(std::string value) {
  // One pass from left to right, so text that a replacement produces is not decoded again:
  // "&amp;lt;" becomes "&lt;" and not "<". Other entities are copied unchanged.
  const std::pair<std::string, std::string> entities[] = {
      {"&lt;", "<"}, {"&quot;", "\""}, {"&amp;", "&"}};
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    bool replaced = false;
    for (const auto& [entity, text] : entities) {
      if (value.compare(i, entity.size(), entity) == 0) {
        out += text;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    // Reached when no entity starts at `i`; copies one character and moves on, so a lone "&"
    // survives.
    if (!replaced) out += value[i++];
  }
  return out;
}

// The VALUE of the text input `field` in a form page.
std::string InputValue(const std::string& page, const std::string& field) {
  // The pattern follows the markup of TextInput, so hidden inputs, which have no SIZE, do not
  // match. The value ends at a quote followed by ">": quotes inside a value are written as &quot;,
  // but ">" is not escaped, so searching for ">" alone would cut "&lt;b>fett" short.
  const std::string open = "ID=\"" + field + "\" NAME=\"" + field + "\" SIZE=\"50\" VALUE=\"";
  const auto from = page.find(open) + open.size();
  return page.substr(from, page.find("\">", from) - from);
}

// Follows the text through each of its forms. The browser sends the byte FC, the database holds C3
// BC in UTF-8, and the page shows FC again, with quotes, "&" and "<" as entities. The decoded
// values are then saved a second time.
TEST_P(PersonSaves, KeepsTypedTextThroughTheFormAndBack) {
  PostedPerson form = EditOfSeven();
  form.name = "M\xFCller";  // Windows-1252, as the browser sends it
  form.given_name = "O'Brien";
  form.rank = "\"Chef\" & Co";
  form.remark = "<b>fett</b> \xC4rger > 1";
  ASSERT_EQ(Post(SaveBody("PersonAendernSpeichern", form)), kSavedPage);
  EXPECT_EQ(Db().Rows("select name, vorname, rang, bemerkung from personen where person_no = 7"),
            (std::vector<Row>{
                {"M\xC3\xBCller", "O'Brien", "\"Chef\" & Co", "<b>fett</b> \xC3\x84rger > 1"}}));

  const std::string page = Get("Kommando=PersonAendernAuswaehlen&Nummer=7");
  EXPECT_EQ(InputValue(page, "NameFeld"), "M\xFCller");
  EXPECT_EQ(InputValue(page, "RangFeld"), "&quot;Chef&quot; &amp; Co");
  EXPECT_EQ(InputValue(page, "BemerkungFeld"), "&lt;b>fett&lt;/b> \xC4rger > 1");
  // What the browser shows, and sends back when the form is saved again.
  PostedPerson again = form;
  again.name = AttributeText(InputValue(page, "NameFeld"));
  again.given_name = AttributeText(InputValue(page, "VornameFeld"));
  again.rank = AttributeText(InputValue(page, "RangFeld"));
  again.remark = AttributeText(InputValue(page, "BemerkungFeld"));
  EXPECT_EQ(again.name, form.name);
  EXPECT_EQ(again.given_name, form.given_name);
  EXPECT_EQ(again.rank, form.rank);
  EXPECT_EQ(again.remark, form.remark);
  ASSERT_EQ(Post(SaveBody("PersonAendernSpeichern", again)), kSavedPage);
  // The page has to be identical after the second save. Text stored with its entities would be
  // escaped once more and show up as "&amp;amp;".
  EXPECT_EQ(Get("Kommando=PersonAendernAuswaehlen&Nummer=7"), page);
}

// In browser scope the page says that it was not saved, and why.
TEST_P(PersonSaves, StoresNothingWhenLoggedOut) {
  // Comes after SetUp has loaded the rows. Both forms sent below would be saved with a login, so
  // being logged out is the only reason for the refusal.
  LogOut();
  EXPECT_EQ(Post(SaveBody("PersonAendernSpeichern", EditOfSeven())),
            Page(kEditTitle, LoggedOutSave()));
  EXPECT_EQ(Post(SaveBody("PersonHinzufuegenSpeichern", EditOfSeven())),
            Page(kAddTitle, LoggedOutSave()));
  EXPECT_EQ(Db().Count("select count(*) from personen"), 7);
  EXPECT_EQ(Stored("vorname", "7"), Value("Alt"));
}

INSTANTIATE_TEST_SUITE_P(Backends, PersonSaves, testing::ValuesIn(qorn_test::pages::kBothScopes),
                         qorn_test::pages::PageParamName{});

}  // namespace
