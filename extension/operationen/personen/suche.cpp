// Person search and the person detail view, read-only: a list of persons whose
// name contains the search text, or one person by number, with links to the
// person's races, parents, siblings and spouse. The four link queries need
// none of each other's results: they go to the database together
// (QueryGroup), while the person row stays open.
#include "operationen/personen/befehle.h"
#include "operationen/personen/personen.h"
#include "operationen/rassen/wortschatz.h"

namespace operationen {
namespace {

using namespace personen;

struct LetterWord {
  std::string_view code;  // the stored letter, compared exactly
  std::string_view word;
};
constexpr LetterWord kSexWords[] = {{"m", "m&auml;nnlich"}, {"w", "weiblich"}};
constexpr LetterWord kMaritalStatusWords[] = {
    {"h", "verheiratet"}, {"l", "ledig"}, {"s", "geschieden"}, {"w", "verwitwet"}};

// The word of the stored letter; nothing for NULL or any other value.
template <std::size_t N>
void AppendLetterWord(Page& page, const Query& person, std::string_view alias,
                      const LetterWord (&words)[N]) {
  for (const LetterWord& w : words) {
    if (person.ColumnEquals(alias, w.code)) {
      page += w.word;
      return;
    }
  }
}

// A link to the related person of the current row of a link query.
void PersonLink(Page& page, const Query& related) {
  RecordLinkOpen(page, commands::PersonSuchenAuswaehlen,
                 related.ColumnText("ZPperson_no", Form::Integer));
  AppendNameAndGivenName(page, related, "ZPname", "ZPvorname");
  RecordLinkClose(page);
}

// The first race whatever its name; the second, its text opened by "<BR>",
// unless it is the sentinel.
void RaceLinks(Page& page, const Query& person) {
  if (!person.IsNull("R1bezeichnung")) {
    RecordLink(page, commands::RasseSuchenAuswaehlen,
               person.ColumnText("R1rasse_id", Form::Integer), person.ColumnText("R1bezeichnung"));
  }
  if (!person.IsNull("R2bezeichnung") && !person.ColumnEquals("R2bezeichnung", kSentinelName)) {
    RecordLinkOpen(page, commands::RasseSuchenAuswaehlen,
                   person.ColumnText("R2rasse_id", Form::Integer));
    page += "<BR>";
    person.AppendColumn(page, "R2bezeichnung");
    RecordLinkClose(page);
  }
}

// The link queries of one person, run together.
struct LinkQueries {
  explicit LinkQueries(Database& database)
      : father(database), mother(database), siblings(database), spouse(database) {}
  Query father, mother, siblings, spouse;
};

// The father or mother; no query at all for the sentinel 100.
void AddParent(QueryGroup& group, Query& parent, const Query& person, std::string_view alias) {
  const std::string number = person.ColumnText(alias, Form::Integer);
  if (number == kSentinelNumberText) return;
  group.Add(parent, kParentQuery, {Bound::Number(number)});
}

void RunLinkQueries(Database& database, const Query& person, LinkQueries& links) {
  QueryGroup group(database);
  AddParent(group, links.father, person, "Pvater");
  AddParent(group, links.mother, person, "Pmutter");
  const Bound number = Bound::Number(person.ColumnText("Pperson_no", Form::Integer));
  group.Add(links.siblings, kSiblingsQuery, {number});
  group.Add(links.spouse, kSpouseQuery, {number});
  group.Run();
}

// The first row of a parent's or the spouse's query; nothing when it has none.
void FirstPersonLink(Page& page, Query& related) {
  if (related.CountRecords() == 0) return;
  related.MoveFirst();
  PersonLink(page, related);
}

// Every sibling in the database's order, "<BR>" between two links.
void SiblingLinks(Page& page, Query& siblings) {
  if (siblings.CountRecords() == 0) return;
  bool first = true;
  for (siblings.MoveFirst(); !siblings.AtEnd(); siblings.MoveNext()) {
    if (!first) page += "<BR>";
    first = false;
    PersonLink(page, siblings);
  }
}

}  // namespace

void personen::PersonDetail(Page& page, Database& database, const Query& person) {
  LinkQueries links(database);
  RunLinkQueries(database, person, links);
  page += TableOpen;
  ColumnRow(page, "Name", person, "Pname");
  ColumnRow(page, "Vorname", person, "Pvorname");
  DetailRowOpen(page, "Rasse");
  RaceLinks(page, person);
  DetailRowClose(page);
  DetailRowOpen(page, "Geschlecht");
  AppendLetterWord(page, person, "Pgeschlecht", kSexWords);
  DetailRowClose(page);
  ColumnRow(page, "Geburtsdatum", person, "Pgeburtsdatum");
  ColumnRow(page, "Todesdatum", person, "Ptodesdatum");
  ColumnRow(page, "Rang", person, "Prang");
  ColumnRow(page, "T&auml;tigkeit", person, "Ptaetigkeit");
  DetailRowOpen(page, "Vater");
  FirstPersonLink(page, links.father);
  DetailRowClose(page);
  DetailRowOpen(page, "Mutter");
  FirstPersonLink(page, links.mother);
  DetailRowClose(page);
  DetailRowOpen(page, "Geschwister");
  SiblingLinks(page, links.siblings);
  DetailRowClose(page);
  DetailRowOpen(page, "Familienstand");
  AppendLetterWord(page, person, "Pfamilienstand", kMaritalStatusWords);
  DetailRowClose(page);
  DetailRowOpen(page, "Ehepartner");
  FirstPersonLink(page, links.spouse);
  DetailRowClose(page);
  ColumnRow(page, "Bemerkung", person, "Pbemerkung");
  page += TableClose;
}

constexpr std::string_view kTitle = "Person suchen";

Page PersonSuchen(Request& request) { return SearchPage(kTitle, kPersons, request); }
Page PersonSuchenAuswaehlen(Request& request) { return NumberPage(kTitle, kPersons, request); }

}  // namespace operationen
