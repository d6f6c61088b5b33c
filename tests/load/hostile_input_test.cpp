// Hostile input over HTTP against the running host, for every parameter of
// every command: SQL injection, NUL and other control bytes, invalid escapes,
// values up to the body limit, duplicated parameters, script and markup.
// Every answer is a whole page (or the host's documented refusal), no page
// carries a database's error text or an unescaped payload, every save stores
// exactly what was sent or nothing, the rest of the catalogue is untouched,
// and the password of a login by link is in no log.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "archive_host.h"
#include "catalogue.h"
#include "extension_double.h"
#include "site_map.h"

namespace load_test {
namespace {

using qorn_test::Backend;
using qorn_test::Catalogue;
using qorn_test::PersonFields;
using qorn_test::PlanetFields;
using qorn_test::Role;
using qorn_test::Row;
using qorn_test::SiteCommand;
using qorn_test::SiteCommands;
using qorn_test::UrlEncode;

// The host's default limits (isapihost --help).
constexpr std::size_t body_limit = 1048576;
constexpr std::size_t header_limit = 16384;
// Room left under the header limit for the request line's own bytes.
constexpr std::size_t header_room = 512;
// Marks a value that fills the request up to the limit of its method.
constexpr std::string_view kFillToLimit = "\x01fill";

const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";
const std::string kNotSaved = "<BIG>Eintrag konnte nicht gespeichert werden</BIG>";

struct Payload {
  const char* name;
  std::string wire;                    // the bytes after "name=", as sent
  std::optional<std::string> decoded;  // what the extension reads; nullopt: not pinned down here
  bool markup = false;                 // must never come back unescaped
  bool duplicated = false;             // the parameter follows once more with a harmless value
  bool open_end = false;               // ends in a cut-short escape: the value may come out empty
};

std::vector<Payload> Payloads() {
  auto plain = [](const char* name, std::string text, bool markup = false) {
    return Payload{name, UrlEncode(text), text, markup};
  };
  return {
      plain("QuoteOr", "' OR '1'='1"),
      plain("DropTable", "1; DROP TABLE personen; --"),
      plain("Union", "x' UNION SELECT nutzer, passwort_hash FROM konten --"),
      plain("NumberOr", "100 OR 1=1"),
      plain("CloseAndDelete", "'); DELETE FROM planeten; --"),
      plain("DoubleQuotes", "\" OR \"\"=\""),
      plain("Path", "../../../../etc/passwd"),
      plain("Script", "<script>alert('qorn')</script>", true),
      plain("AttributeBreak", "\"><img src=x onerror=alert(1)>", true),
      plain("Tag", "<b onmouseover=\"x\">fett</b>", true),
      {"Nul", "a%00b", std::nullopt},
      {"ControlBytes", "%01%02%08%09%0A%0D%1B%7F", std::string("\x01\x02\x08\x09\x0A\x0D\x1B\x7F")},
      {"HighBytes", "%FF%FE%80%81%9D", std::nullopt},
      {"EscapeNotHex", "x%G1", std::string("x\x01")},
      {"EscapeLetters", "x%zz", std::string("xS")},
      {"EscapeOfPercent", "x%%41", std::nullopt},
      {"EscapeCutShort", "x%4", std::nullopt, false, false, true},
      {"LonePercent", "%", std::nullopt, false, false, true},
      {"Duplicated", UrlEncode("<i>zwei</i>"), std::string("<i>zwei</i>"), true, true},
      {"UpToTheLimit", std::string(kFillToLimit), std::nullopt},
  };
}

// Text fields of the saves and the column each is stored in.
const std::map<std::string_view, std::string_view> kTextColumns = {
    {"NameFeld", "name"},
    {"VornameFeld", "vorname"},
    {"GeschlechtFeld", "geschlecht"},
    {"GeburtsdatumFeld", "geburtsdatum"},
    {"TodesdatumFeld", "todesdatum"},
    {"RangFeld", "rang"},
    {"TaetigkeitFeld", "taetigkeit"},
    {"FamilienstandFeld", "familienstand"},
    {"BemerkungFeld", "bemerkung"},
    {"BezeichnungFeld", "bezeichnung"},
    {"KlasseFeld", "klasse"},
    {"QuadrantFeld", "quadrant"},
    {"KlimaFeld", "klima"}};
// Number fields: no payload here is a whole number, so an edit carrying one stores nothing.
const std::set<std::string_view> kNumberFields = {"NummerFeld", "Rasse1Feld", "Rasse2Feld",
                                                  "VaterFeld",  "MutterFeld", "EhepartnerFeld",
                                                  "MondeFeld"};

// The bytes of TEXT as a page must show a stored value: markup escaped.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

constexpr std::string_view kEditedPerson = "36", kEditedPlanet = "12";

class HostileInput : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Catalogue>(GetParam(), qorn_test::Content::Demo);
    host_ = std::make_unique<ArchiveHost>();
    LogInByLink();
  }
  void TearDown() override {
    host_.reset();
    db_.reset();
  }

  // The login as a link carries it: the password stands in the query string.
  void LogInByLink() {
    ASSERT_EQ(KindOf(Get(host_->port(), LoginBody(*db_)).body, ""), PageKind::ToStartPage);
  }

  // The request for COMMAND with BASE fields and HOSTILE last, as raw parameter text.
  static std::string Parameters(const SiteCommand& command, const Fields& base,
                                std::string_view hostile_name, const Payload& payload) {
    std::string text = "Kommando=";
    if (hostile_name == "Kommando") return FilledIn(command, text, payload);
    text.append(command.kommando);
    auto add = [&text](std::string_view name, std::string_view value) {
      text.append("&").append(name).append("=").append(value);
    };
    for (const auto& [name, value] : base)
      if (name != hostile_name) add(name, UrlEncode(value));
    add(hostile_name, "");
    text = FilledIn(command, text, payload);
    if (payload.duplicated) add(hostile_name, "harmlos");
    return text;
  }

  // TEXT followed by the payload's bytes, or by as many as the method's limit leaves room for.
  static std::string FilledIn(const SiteCommand& command, std::string text,
                              const Payload& payload) {
    if (payload.wire != kFillToLimit) return text + payload.wire;
    const bool by_link = command.method == "GET";
    const std::size_t taken = by_link ? text.size() + header_room : text.size();
    text.append((by_link ? header_limit : body_limit) - taken, 'A');
    return text;
  }

  Answer Send(const SiteCommand& command, const std::string& parameters) {
    return command.method == "GET" ? Get(host_->port(), parameters)
                                   : Post(host_->port(), parameters);
  }

  // The one row a save could have touched, or that an add wrote under its tag.
  std::vector<Row> PersonRows(const std::string& where, const std::string& value) {
    return db_->Rows("SELECT * FROM personen WHERE " + where + " = $1", {value});
  }
  std::vector<Row> PlanetRows(const std::string& where, const std::string& value) {
    return db_->Rows("SELECT * FROM planeten WHERE " + where + " = $1", {value});
  }
  std::optional<std::string> Column(const std::string& table, const std::string& column,
                                    const std::string& key, const std::string& value) {
    return db_->Scalar("SELECT " + column + " FROM " + table + " WHERE " + key + " = $1", {value});
  }

  // Everything no hostile request may change: every table, without the two
  // edited rows and without the rows the adds wrote.
  std::string UntouchedPart() {
    std::string text;
    for (const char* sql :
         {"SELECT * FROM personen WHERE person_no <= 102 AND person_no <> 36 ORDER BY person_no",
          "SELECT * FROM planeten WHERE planet_id <= 12 AND planet_id <> 12 ORDER BY planet_id",
          "SELECT * FROM rassen ORDER BY rasse_id", "SELECT * FROM klassen ORDER BY klasse_id",
          "SELECT * FROM raumschiffe ORDER BY raumschiff_no",
          "SELECT * FROM ehepartner ORDER BY person_no, partner",
          "SELECT * FROM geschwister ORDER BY person_no, brusch"})
      for (const Row& row : db_->Rows(sql)) {
        for (const auto& value : row) text += value.value_or("NULL") + "|";
        text += "\n";
      }
    return text;
  }

  std::unique_ptr<Catalogue> db_;
  std::unique_ptr<ArchiveHost> host_;
};

TEST_P(HostileInput,
       EveryParameterOfEveryCommandTakesEveryPayloadAndTheCatalogueHoldsOnlyWhatWasSaved) {
  const std::string untouched_before = UntouchedPart();
  const std::vector<Payload> payloads = Payloads();
  long requests = 0, saved = 0, not_saved = 0, tag_counter = 0, escaped_pages = 0;

  for (const SiteCommand& command : SiteCommands()) {
    std::vector<std::string_view> names = command.parameters;
    names.push_back("Kommando");
    for (std::string_view name : names)
      for (const Payload& payload : payloads) {
        SCOPED_TRACE(std::string(command.method) + " " + std::string(command.kommando) + " " +
                     std::string(name) + " = " + payload.name);
        // The fields the form sends, with a tag that finds an add's row.
        const std::string tag = "Feind-" + std::to_string(++tag_counter);
        const bool person = command.kommando.starts_with("Person") && command.role == Role::Save;
        const bool planet = command.kommando.starts_with("Planet") && command.role == Role::Save;
        const bool adding = command.kommando.find("Hinzufuegen") != std::string_view::npos;
        const std::string tag_field =
            person ? (name == "NameFeld" ? "BemerkungFeld" : "NameFeld")
                   : (name == "BezeichnungFeld" ? "KlimaFeld" : "BezeichnungFeld");
        Fields base;
        if (command.role == Role::Login) {
          base = {{"Servername", db_->DataSource()},
                  {"Nutzer", db_->User()},
                  {"Passwort", db_->Password()}};
        } else if (person) {
          base = adding ? PersonFields("", tag, "")
                        : PersonFields(std::string(kEditedPerson), "\xD6hlmann", "");
          if (adding && tag_field == "BemerkungFeld") base[15].second = tag;
        } else if (planet) {
          base = adding ? PlanetFields("", tag, "")
                        : PlanetFields(std::string(kEditedPlanet), "Zhal-Benu", "Treibhaus");
          if (adding && tag_field == "KlimaFeld") base[4].second = tag;
        } else if (!command.parameters.empty()) {
          base = {
              {std::string(command.parameters[0]), command.parameters[0] == "Nummer" ? "3" : "a"}};
        }
        const std::string table = person ? "personen" : "planeten";
        const std::string key = person ? "person_no" : "planet_id";
        const std::string edited(person ? kEditedPerson : kEditedPlanet);
        const std::vector<Row> row_before =
            (person || planet) && !adding
                ? db_->Rows("SELECT * FROM " + table + " WHERE " + key + " = $1", {edited})
                : std::vector<Row>{};

        const std::string parameters = Parameters(command, base, name, payload);
        const Answer answer = Send(command, parameters);
        ++requests;
        ASSERT_EQ(answer.status, 200);
        ASSERT_TRUE(answer.whole);
        EXPECT_EQ(DatabaseErrorIn(answer.body), "") << answer.body.substr(0, 2000);
        for (const Payload& markup : payloads)
          if (markup.markup) {
            EXPECT_EQ(answer.body.find(*markup.decoded), std::string::npos)
                << "unescaped " << markup.name;
          }

        const PageKind kind = KindOf(answer.body, command.title);
        if (name == "Kommando") {  // the command itself hostile: nothing runs
          EXPECT_EQ(kind, PageKind::Empty);
          continue;
        }
        switch (command.role) {
          case Role::Login:
            EXPECT_EQ(kind, PageKind::ToLoginPage);
            LogInByLink();
            continue;
          case Role::Logout:
            EXPECT_EQ(kind, PageKind::ToLoginPage);
            LogInByLink();
            continue;
          case Role::Read:
          case Role::Form:
            EXPECT_TRUE(kind == PageKind::WithContent || kind == PageKind::HeadAndFoot)
                << NameOf(kind);
            continue;
          case Role::Save: break;
        }
        ASSERT_EQ(kind, PageKind::WithContent) << answer.body;
        const bool was_saved = answer.body.find(kSaved) != std::string::npos;
        ASSERT_TRUE(was_saved || answer.body.find(kNotSaved) != std::string::npos) << answer.body;
        was_saved ? ++saved : ++not_saved;

        // The row the save touched holds exactly the sent value, or the save left nothing.
        const auto column = kTextColumns.find(name);
        std::vector<Row> rows =
            adding ? db_->Rows("SELECT * FROM " + table + " WHERE " +
                                   std::string(kTextColumns.at(tag_field)) + " = $1",
                               {tag})
                   : db_->Rows("SELECT * FROM " + table + " WHERE " + key + " = $1", {edited});
        if (adding) {
          ASSERT_EQ(rows.size(), was_saved ? 1u : 0u);
        } else if (!was_saved) {
          EXPECT_EQ(rows, row_before) << "a refused save changed the row";
        }
        // (An empty number field means its default, so a cut-short escape alone may save.)
        if (kNumberFields.count(name) && !(adding && name == "NummerFeld") && !payload.open_end) {
          EXPECT_FALSE(was_saved);
        }
        if (!was_saved || column == kTextColumns.end()) continue;
        const std::string where_key = adding ? std::string(kTextColumns.at(tag_field)) : key;
        const std::string where_value = adding ? tag : edited;
        const std::optional<std::string> stored =
            Column(table, std::string(column->second), where_key, where_value);
        std::optional<std::string> sent = payload.decoded;
        if (payload.wire == kFillToLimit)
          sent = std::string(parameters.size() - parameters.rfind('=') - 1, 'A');
        if (sent) {
          EXPECT_TRUE(stored == sent)
              << "stored " << stored.value_or("NULL").size() << " bytes for " << sent->size();
        }
        // A stored markup payload comes back escaped on the record's own pages.
        if (payload.markup && !adding && (name == "NameFeld" || name == "BezeichnungFeld")) {
          const std::string show = person ? "PersonSuchenAuswaehlen" : "PlanetSuchenAuswaehlen";
          const std::string edit = person ? "PersonAendernAuswaehlen" : "PlanetAendernAuswaehlen";
          for (const std::string& page_command : {show, edit}) {
            const Answer page = Call(host_->port(), "GET", page_command, {{"Nummer", edited}});
            ++escaped_pages;
            EXPECT_NE(page.body.find(Escaped(*payload.decoded)), std::string::npos)
                << page_command << ":\n"
                << page.body;
            EXPECT_EQ(page.body.find(*payload.decoded), std::string::npos) << page_command;
          }
        }
      }
  }
  std::cout << "[ hostile ] " << requests << " requests, " << saved << " saves stored, "
            << not_saved << " refused, " << escaped_pages
            << " record pages showed a stored markup payload\n";
  EXPECT_GT(escaped_pages, 0);
  EXPECT_EQ(UntouchedPart(), untouched_before);

  // The logs know neither the password of the link logins nor any query string.
  host_->process().Stop();
  const std::string access_log = host_->process().AccessLog(), errors = host_->process().ErrorLog();
  EXPECT_FALSE(access_log.empty());
  for (const std::string* log : {&access_log, &errors}) {
    EXPECT_EQ(log->find(db_->Password()), std::string::npos);
    EXPECT_EQ(log->find("Kommando"), std::string::npos);
    EXPECT_EQ(log->find("Passwort"), std::string::npos);
  }
}

TEST_P(HostileInput, RequestsBeyondTheLimitsGetTheHostsStatusAndTheSiteGoesOn) {
  const std::string search = "Kommando=PersonSuchen&Suchparameter=";
  EXPECT_EQ(Post(host_->port(), search + std::string(body_limit - search.size() + 1, 'A')).status,
            413);
  EXPECT_EQ(Get(host_->port(), search + std::string(header_limit, 'A')).status, 431);
  const Answer after = Call(host_->port(), "GET", "PersonSuchenAuswaehlen", {{"Nummer", "8"}});
  EXPECT_EQ(KindOf(after.body, "Person suchen"), PageKind::WithContent);
  EXPECT_NE(after.body.find("Kaelis"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileInput,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         qorn_test::BackendParamName{});

}  // namespace
}  // namespace load_test
