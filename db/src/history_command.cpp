// Reading the change history of a catalogue file, or of a data source on a
// server with the login read from standard input, as qornadmin copy reads it.
#include "history_command.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adodb/admin.h"
#include "catalogue_failure.h"
#include "catalogue_versions.h"
#include "command_arguments.h"
#include "csv_table.h"
#include "secret_input.h"
#include "sqlite_catalogue.h"
#include "utf8_text.h"

namespace qorn_db {

// The extern declarations in the header give this constant and the help text below external
// linkage; a const at namespace scope would otherwise be local to this file.
const std::string_view kHistoryUsage =
    "history CATALOGUE [--kind personen|planeten] [--number N] [--since DATE] [--csv]";
const std::string_view kHistoryHelp =
    "Prints the change history of the catalogue, oldest first: for every edit save\n"
    "the site stored, one line per changed column with the time (UTC), the login's\n"
    "user, the record's table and number, the column, and the old and new value\n"
    "(texts in quotes, NULL for none; a person's links show as the numbers of its\n"
    "spouse and sibling rows). CATALOGUE is a catalogue file, a location\n"
    "(sqlite:PATH, postgresql://..., odbc:...) or a name of the names file that\n"
    "QORN_DATASOURCES names; for a server the user and the password are read from\n"
    "standard input. --kind, --number and --since (YYYY-MM-DD, or YYYY-MM-DD HH:MM:SS)\n"
    "keep only the rows of that table, that record number, and from that time on;\n"
    "--csv writes CSV instead, a header row of the column names and one row each.\n"
    "A catalogue before schema version 3 keeps no history: qornadmin upgrade adds it.\n";

namespace {

using adodb::Value;
using qorn_admin::UsageError;

// The order matters beyond the query: RunHistory takes cells by position (0 to 4 plain, 5 the old
// value, 6 the new one) and writes the same names again as its CSV header, so a change here has to
// be made in all these places.
constexpr std::string_view kHistoryColumns = "zeit, nutzer, art, nummer, spalte, alt, neu";
constexpr std::size_t kHistoryColumnCount = 7;

// What the command line asked for. A filter left at nullopt adds no condition to the query, so
// with none given the whole history is read.
struct HistoryOptions {
  std::string catalogue;
  std::optional<std::string> kind;
  std::optional<std::int64_t> number;
  std::optional<std::string> since;
  bool csv = false;
};

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", digits where digits stand: the text
// the history's times begin with, so that comparing texts compares times.
bool IsHistoryTime(std::string_view text) {
  // A '0' stands for any digit, other characters for themselves. The first ten characters are the
  // shape of a date alone, so the same loop checks both lengths: in "2026-12-25" index 4 must be
  // '-' and index 5 a digit.
  constexpr std::string_view kShape = "0000-00-00 00:00:00";
  if (text.size() != 10 && text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

HistoryOptions ParseOptions(std::span<const std::string_view> args) {
  HistoryOptions options;
  std::vector<std::string_view> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Takes the argument after the option and, as i is captured by reference, moves the loop past
    // it, so the value is not read again as an option or as the catalogue.
    const auto value = [&]() {
      if (i + 1 == args.size()) throw UsageError(std::string(arg) + " needs a value");
      return std::string(args[++i]);
    };
    if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--kind") {
      options.kind = value();
      if (*options.kind != "personen" && *options.kind != "planeten")
        throw UsageError("--kind is personen or planeten");
    } else if (arg == "--number") {
      const std::string number = value();
      // stoll stops at the first character that is no digit and sets used to how many it took:
      // "12x" gives 2 of 3 and is refused below. Text without a number, or one out of range,
      // throws and ends with used at 0.
      std::size_t used = 0;
      try {
        options.number = std::stoll(number, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != number.size()) throw UsageError("--number takes a whole number");
    } else if (arg == "--since") {
      options.since = value();
      if (!IsHistoryTime(*options.since))
        throw UsageError("--since takes YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\" (UTC)");
    } else {
      // Anything that is not one of the options above counts as a positional argument, a misspelt
      // option included.
      rest.push_back(arg);
    }
  }
  // Has to come before rest[0], which needs an element to be there.
  qorn_admin::RequireCount(rest, 1);
  options.catalogue = std::string(rest[0]);
  return options;
}

// The query with a condition for each filter given; the values are bound.
std::string HistoryQuery(const HistoryOptions& options, std::vector<Value>& values) {
  // Only fixed text goes into the statement. Each filter appends its '?' and its value together,
  // so the values stay in the order of the placeholders: kind personen and number 7 give "where
  // art = ? and nummer = ?" with personen, then 7.
  std::string sql = "select " + std::string(kHistoryColumns) + " from aenderungen";
  // The first condition is joined by "where", later ones by "and", whichever filters are given.
  std::string_view joint = " where ";
  if (options.kind) {
    sql += std::string(joint) + "art = ?";
    values.push_back(Value::Text(*options.kind));
    joint = " and ";
  }
  if (options.number) {
    sql += std::string(joint) + "nummer = ?";
    values.push_back(Value::Integer(*options.number));
    joint = " and ";
  }
  if (options.since) {
    // A date alone is a prefix of that day's times and sorts before them, so 2026-12-25 also takes
    // in 2026-12-25 00:00:00. As the last filter it leaves joint alone; one added after it would
    // need joint set here.
    sql += std::string(joint) + "zeit >= ?";
    values.push_back(Value::Text(*options.since));
  }
  return sql + " order by nr";
}

// Where CATALOGUE is: a location, an existing file, or a names-file entry.
adodb::admin::Location Resolve(const std::string& catalogue) {
  if (adodb::admin::IsLocation(catalogue))
    return adodb::admin::ResolveLocation(catalogue, std::filesystem::current_path().string());
  // An existing file wins over a names-file entry of the same name.
  if (std::filesystem::exists(catalogue)) return adodb::admin::CatalogueFile(catalogue);
  return adodb::admin::LookUpDataSource(catalogue);
}

adodb::admin::Rows ReadHistory(const adodb::admin::Location& location, const std::string& sql,
                               const std::vector<Value>& values) {
  // A location that is no server is opened without asking for a login, so standard input stays
  // unread.
  if (!location.IsServer()) {
    const auto db = OpenCatalogue(location.target());
    return db->Read(sql, values);
  }
  std::optional<Secret> user = ReadInputLine("User: ", false);
  // The password is asked for only after a user line was read, so the one check below covers input
  // ending before either. An empty password passes; an empty user does not.
  std::optional<Secret> password = user ? ReadInputLine("Password: ", true) : std::nullopt;
  if (!password) throw CatalogueFailure("standard input ends before the login");
  if (user->view().empty()) throw CatalogueFailure("the user is empty");
  if (!IsUtf8(user->view()) || !IsUtf8(password->view()))
    throw CatalogueFailure("a login is not UTF-8 text");
  adodb::Client client(qorn_schema::kCatalogueVersion);
  adodb::admin::Session session(client, location, std::string(user->view()),
                                std::string(password->view()));
  session.RefuseUnknownSchemaVersion();
  return session.Query(sql, values);
}

// TEXT with every control byte as \xHH, and also '"' and '\' when QUOTED:
// so that a value can neither end its line nor its quotes.
void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Where char is signed, the bytes of a letter such as "ä" would be negative, count as below
    // 0x20 and index kHex wrongly. As unsigned they are above 0x7F and pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    // A line feed becomes \x0A, a quote inside quotes \x22. Escaping the backslash too (\x5C)
    // keeps a text that really holds "\x0A" apart from an escaped line feed.
    if (byte < 0x20 || byte == 0x7F || (quoted && (c == '"' || c == '\\'))) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

// An old or new value in a line: a text in quotes, a number as it is, NULL.
void AppendShown(std::string& out, const Value& value) {
  // Written without quotes, so it differs from the text "NULL".
  if (value.IsNull()) {
    out += "NULL";
  } else if (value.kind() != Value::Kind::Text) {
    out += NumberText(value);
  } else {
    out += '"';
    AppendEscaped(out, value.AsText(), true);
    out += '"';
  }
}

// A cell that stands plain in a line (time, user, table, number, column).
void AppendPlain(std::string& out, const Value& value) {
  // NULL adds nothing here, unlike in AppendShown.
  if (value.kind() == Value::Kind::Text) AppendEscaped(out, value.AsText(), false);
  else if (!value.IsNull()) out += NumberText(value);
}

}  // namespace

// Parses the options, builds the query, finds the catalogue, reads all rows, and only then formats
// them. The text is gathered first and written once at the end, so a failure on the way leaves
// `out` untouched.
void RunHistory(std::span<const std::string_view> args, std::ostream& out) {
  const HistoryOptions options = ParseOptions(args);
  std::vector<Value> values;
  const std::string sql = HistoryQuery(options, values);
  // Stands outside the try, so an error in finding the catalogue does not get the hint about
  // schema versions.
  const adodb::admin::Location location = Resolve(options.catalogue);
  adodb::admin::Rows rows;
  try {
    rows = ReadHistory(location, sql, values);
  } catch (const adodb::Error& failure) {
    throw CatalogueFailure(options.catalogue +
                           ": cannot read the change history (a catalogue before schema "
                           "version 3 keeps none: qornadmin upgrade adds it): " +
                           failure.what());
  }
  // The loop below steps through the cells seven at a time, so another column count would shift
  // every row.
  if (rows.columns.size() != kHistoryColumnCount)
    throw CatalogueFailure("the change history has other columns than " +
                           std::string(kHistoryColumns));
  std::string text;
  // Written even when no row matches, so the CSV then holds just its header.
  if (options.csv) text = "zeit,nutzer,art,nummer,spalte,alt,neu\r\n";
  for (std::size_t r = 0; r < rows.rows; ++r) {
    // The cells lie row after row: row 2 begins at cell 14.
    const Value* row = &rows.cells[r * kHistoryColumnCount];
    if (options.csv) {
      for (std::size_t c = 0; c < kHistoryColumnCount; ++c) {
        if (c > 0) text += ',';
        AppendCsvField(text, row[c]);
      }
      text += "\r\n";
      continue;
    }
    // 2026-12-25 18:02:11  archivar  personen 7  rang: "Leutnant" -> "Kapitän"
    for (const auto& [cell, after] :
         {std::pair{0, "  "}, {1, "  "}, {2, " "}, {3, "  "}, {4, ": "}}) {
      AppendPlain(text, row[cell]);
      text += after;
    }
    AppendShown(text, row[5]);
    text += " -> ";
    AppendShown(text, row[6]);
    text += '\n';
  }
  out << text;
}

}  // namespace qorn_db
