// The copy's course: resolve both sides, read the logins, read and check the
// source's rows, write them in one transaction on the target, read them back
// and compare before committing, then print what both sides hold.
#include "copy_command.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <vector>

#include "catalogue_failure.h"
#include "copy_sides.h"
#include "copy_tables.h"
#include "secret_input.h"
#include "utf8_text.h"

namespace qorn_db {

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this file. The options named here are those
// ParseCopyArguments accepts.
const std::string_view kCopyUsage =
    "copy FROM TO [--replace] [--lenient] [--encoding utf-8|windows-1252] [--login-file FILE]";

// Promises behaviour that lives elsewhere: the sentinel key 100 is kSentinelKey in copy_sides.cpp,
// and the order of checks and the rollback are RunCopy's. Change the text together with them.
const std::string_view kCopyHelp =
    "Copies the seven catalogue tables (planets, races, persons, ship classes, ships,\n"
    "siblings, spouses) from FROM to TO. Each side is a data-source name of the names\n"
    "file QORN_DATASOURCES points to, or a location:\n"
    "  sqlite:PATH              a SQLite catalogue file (created when missing)\n"
    "  postgresql://HOST:PORT/DB  a PostgreSQL database, without user or password\n"
    "  odbc:CONNECTION-STRING   an ODBC data source (DSN=... or Driver={...};...),\n"
    "                           without UID, PWD, FILEDSN or SAVEFILE\n"
    "  csv:FOLDER               one CSV file per table (RFC 4180, UTF-8, a header row\n"
    "                           of the column names; an empty field is NULL, \"\" an\n"
    "                           empty text): exact data interchange, both ways\n"
    "  xlsx:FILE                as TO only: a spreadsheet to open and read, one sheet\n"
    "                           per table, a bold header row that stays in view,\n"
    "                           numbers as number cells, every text as text (never a\n"
    "                           formula); an empty text and NULL are both an empty cell\n"
    "The target's tables are created when it has none: our schema on SQLite and\n"
    "PostgreSQL (the tables belong to the user who copies; grant the site's logins\n"
    "their rights as postgres-setup does); an ODBC target must hold them already.\n"
    "The accounts of a SQLite catalogue are not copied: add them with account add.\n"
    "Tables the copy creates record this program's schema version; a catalogue of a\n"
    "newer version is refused on either side (qornadmin upgrade brings older ones on).\n"
    "\n"
    "Logins: PostgreSQL and ODBC sides need a user and a password, FROM's first,\n"
    "one line each: from standard input (asked for at a terminal, the password\n"
    "without echo) or from --login-file FILE, which only its owner may read.\n"
    "Never on the command line.\n"
    "\n"
    "A target that holds catalogue rows (other than the sentinel rows numbered 100)\n"
    "is refused unless --replace is given, which empties its tables first. The copy\n"
    "runs in one transaction on the target: rows are read back and compared with the\n"
    "source before the commit, and any failure leaves the target as it was.\n"
    "\n"
    "A csv: FROM is read strictly: a field that is not UTF-8, holds a NUL byte or\n"
    "is longer than 1 MiB is refused with its file, line and column, and nothing\n"
    "is copied. --encoding windows-1252 reads the files in that code page instead\n"
    "(as a Windows spreadsheet saves them); the catalogue stores UTF-8 either way.\n"
    "\n"
    "Rows our schema refuses (a missing name, a key given twice, a reference to a row\n"
    "that does not exist) are listed by table and key and nothing is copied, unless\n"
    "--lenient is given: then they are copied as they are, which only a target\n"
    "without NOT NULL and references takes (a missing target is created so).\n"
    "\n"
    "The end is a line per table with its rows and checksum on both sides. On a\n"
    "terminal a progress line shows the table, rows done of rows, and the rate.\n";

namespace {

using Clock = std::chrono::steady_clock;

// Longest login file accepted: four short lines.
constexpr std::size_t kMaxLoginFileBytes = 64 * 1024;
// How often the progress line is redrawn.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// Stays empty for a side that needs no login; OpenSide is then handed two empty strings.
struct Login {
  std::string user;
  Secret password;
};

// The lines of a login file that only its owner may read.
std::vector<Secret> LoginFileLines(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The checks
  // below use the open descriptor, not the path, so the file checked is the file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw CatalogueFailure("cannot open the login file " + path);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw CatalogueFailure("the login file " + path + " is no regular file");
  }
  // The mask 077 covers all rights of group and others: mode 0600 leaves 0 and passes, 0640 leaves
  // 040 and is refused. The owner must also be the effective user of this process.
  if (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
    ::close(fd);
    throw CatalogueFailure("the login file " + path +
                           " may be read by others than its owner (chmod 600 it)");
  }
  // One byte more than the limit, so that a file of exactly 64 KiB can be told from a longer one:
  // only the longer one fills the buffer and brings size above the limit.
  std::string text(kMaxLoginFileBytes + 1, '\0');
  std::size_t size = 0;
  for (ssize_t got;
       size < text.size() && (got = ::read(fd, text.data() + size, text.size() - size)) > 0;) {
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  Secret whole(std::move(text));
  if (size > kMaxLoginFileBytes) throw CatalogueFailure("the login file " + path + " is too large");
  std::vector<Secret> lines;
  // Cut to the bytes read, because the rest of the buffer is NUL padding.
  std::string_view rest = whole.view().substr(0, size);
  while (!rest.empty()) {
    // Without a final newline find gives npos, and the minimum makes the rest of the text the last
    // line. "anna\r\npw" gives "anna" and "pw". A newline at the very end adds no line, but a
    // blank line in between counts as an empty one and would be taken as a user or password.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(std::string(line));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return lines;
}

// Reads the logins of the sides that need one, in order.
class LoginReader {
 public:
  // The file is read and checked here, even when it turns out that neither side needs a login.
  explicit LoginReader(const std::optional<std::string>& file) {
    if (file) lines_ = LoginFileLines(*file);
    from_file_ = file.has_value();
  }

  // Takes two lines, user then password, so the calls must come in the order FROM, TO. An empty
  // user is refused, while an empty password passes on to the server.
  Login Read(std::string_view side) {
    Secret user = Next("User for " + std::string(side) + ": ", false, "user");
    Secret password = Next("Password for " + std::string(side) + ": ", true, "password");
    if (user.view().empty())
      throw CatalogueFailure("the user for " + std::string(side) + " is empty");
    if (!IsUtf8(user.view()) || !IsUtf8(password.view()))
      throw CatalogueFailure("a login is not UTF-8 text");
    return Login{std::string(user.view()), std::move(password)};
  }

 private:
  // Each line of the file is moved out and used once; the prompt and the secret flag matter only
  // for standard input. Lines left over in the file are ignored.
  Secret Next(const std::string& prompt, bool secret, const char* what) {
    if (from_file_) {
      if (next_ >= lines_.size())
        throw CatalogueFailure(std::string("the login file ends before the ") + what);
      return std::move(lines_[next_++]);
    }
    std::optional<Secret> line = ReadInputLine(prompt, secret);
    if (!line) throw CatalogueFailure(std::string("standard input ends before the ") + what);
    return std::move(*line);
  }

  std::vector<Secret> lines_;
  std::size_t next_ = 0;
  bool from_file_ = false;
};

// The progress line on a terminal: table, rows done of rows, rate.
class Progress {
 public:
  // Asks about standard error, where the line is drawn, so redirecting the summary does not turn
  // it off. When nothing is shown, drawn_ stays false and Done() writes nothing.
  Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}
  // Clears the line when an exception leaves RunCopy during the reading, before the error message
  // is printed.
  ~Progress() { Done(); }

  // Resetting last_ to the clock's epoch puts the previous drawing far in the past, so the first
  // report of each table is drawn at once.
  void Table(std::string_view name, std::size_t rows) {
    name_ = name;
    total_ = rows;
    started_ = Clock::now();
    last_ = Clock::time_point{};
  }

  void Reading(std::string_view name) {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[Kreading %.*s", static_cast<int>(name.size()), name.data());
    std::fflush(stderr);
    drawn_ = true;
  }

  // Redraws at most every 200 ms, except that the final count is drawn regardless. For 2500 rows
  // written within that time, reports of 1000, 2000 and 2500 draw the first and the last.
  void Rows(std::size_t done) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (done < total_ && now - last_ < kProgressInterval) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    std::fprintf(stderr, "\r\033[K%.*s: %zu of %zu rows, %.0f rows/s",
                 static_cast<int>(name_.size()), name_.data(), done, total_,
                 seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
    std::fflush(stderr);
    drawn_ = true;
  }

  void Done() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  // A view, not a copy: the name must outlive the drawing, as the names of the catalogue tables
  // do.
  std::string_view name_;
  std::size_t total_ = 0;
  Clock::time_point started_, last_;
};

std::string SideLabel(const char* role, const std::string& argument) {
  return std::string(role) + " (" + argument + ")";
}

// The state of the target's tables: all missing, or all there and how many
// catalogue rows they hold.
struct TargetState {
  bool tables_missing = false;
  std::vector<std::string> holding;  // "table (N rows)" of the tables holding catalogue rows
};

// No count from RowsBesideSentinels means the table is missing, and a count of 0 means it is there
// but free to fill. Of seven tables, 0 missing leads to ClearAll and 7 to CreateTables; 3 missing
// is refused, since neither call would fit.
TargetState InspectTarget(CopySide& target, bool folder) {
  TargetState state;
  std::size_t missing = 0;
  for (const CopyTable& table : CatalogueTables()) {
    const std::optional<std::size_t> rows = target.RowsBesideSentinels(table);
    if (!rows) {
      ++missing;
      continue;
    }
    if (*rows > 0)
      state.holding.push_back(std::string(table.name) + " (" + std::to_string(*rows) + " rows)");
  }
  // A CSV folder may hold only some of the files, since each table is written to its own file
  // anew.
  if (missing > 0 && missing < CatalogueTables().size() && !folder) {
    throw CatalogueFailure("the target holds some of the catalogue tables but not all");
  }
  state.tables_missing = missing > 0;
  return state;
}

// Both lists hold one entry per table in the order of CatalogueTables(), which is what lets one
// index pair them with the names.
void PrintSummary(std::ostream& out, const std::vector<TableSummary>& source,
                  const std::vector<TableSummary>& target, std::size_t rows, double seconds) {
  out << std::left << std::setw(12) << "table" << std::right << std::setw(12) << "source rows"
      << std::setw(13) << "target rows"
      << "  " << std::left << std::setw(34) << "source checksum"
      << "target checksum\n";
  for (std::size_t t = 0; t < source.size(); ++t) {
    out << std::left << std::setw(12) << CatalogueTables()[t].name << std::right << std::setw(12)
        << source[t].rows << std::setw(13) << target[t].rows << "  " << source[t].checksum << "  "
        << target[t].checksum << "\n";
  }
  out << "copied " << rows << " rows in " << std::fixed << std::setprecision(2) << seconds << " s";
  if (seconds > 0)
    out << " (" << std::setprecision(0) << static_cast<double>(rows) / seconds << " rows/s)";
  out << "\n";
}

}  // namespace

// Options may stand before, between or after the sides, and of a repeated option with a value the
// last one wins. Only words starting with two hyphens are taken for options; anything else counts
// as a side.
CopyOptions ParseCopyArguments(std::span<const std::string_view> args) {
  CopyOptions options;
  std::vector<std::string_view> sides;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--replace") {
      options.replace = true;
    } else if (arg == "--lenient") {
      options.lenient = true;
    } else if (arg == "--encoding") {
      // Checked before the index moves on, so a value is never read past the end of the arguments.
      if (i + 1 == args.size()) throw CopyUsageError("--encoding needs utf-8 or windows-1252");
      const std::string_view encoding = args[++i];
      if (encoding == "windows-1252") options.windows1252 = true;
      else if (encoding == "utf-8") options.windows1252 = false;
      else
        throw CopyUsageError("--encoding takes utf-8 or windows-1252, not " +
                             std::string(encoding));
    } else if (arg == "--login-file") {
      if (i + 1 == args.size()) throw CopyUsageError("--login-file needs a file");
      options.login_file = std::string(args[++i]);
    } else if (arg.starts_with("--")) {
      throw CopyUsageError("unknown option " + std::string(arg));
    } else {
      sides.push_back(arg);
    }
  }
  if (sides.size() != 2)
    throw CopyUsageError("expected FROM and TO, got " + std::to_string(sides.size()) +
                         " argument(s)");
  options.from = sides[0];
  options.to = sides[1];
  return options;
}

// Holds the whole source in memory, so the target's transaction begins only when every source row
// has been read and checked. Both sides roll back in their destructors too, which covers
// exceptions thrown outside the try block below.
void RunCopy(const CopyOptions& options, std::ostream& out) {
  SideLocation from = ResolveSide(options.from);
  const SideLocation to = ResolveSide(options.to);
  // Refused for other kinds of source, so that the option is not silently ignored.
  if (options.windows1252) {
    if (from.kind != SideLocation::Kind::Csv)
      throw CatalogueFailure("--encoding windows-1252 reads a csv: FROM; " + options.from +
                             " is none");
    from.csv_text = CsvText::Windows1252;
  }
  // Compares the resolved targets, not the arguments, so a data-source name and a location that
  // lead to the same target are caught.
  if (from.kind == to.kind && from.target == to.target)
    throw CatalogueFailure("FROM and TO are the same data source");
  // OpenSide refuses this as well, but only after the logins; here it comes before anybody is
  // asked for a password.
  if (from.kind == SideLocation::Kind::Xlsx) throw CatalogueFailure(std::string(kXlsxIsExportOnly));
  // A workbook is never read, so an existing one cannot be checked for rows: it is replaced only
  // when told.
  if (to.kind == SideLocation::Kind::Xlsx && std::filesystem::exists(to.target) && !options.replace)
    throw CatalogueFailure(to.target + " exists already; --replace replaces it");

  LoginReader logins(options.login_file);
  Login from_login, to_login;
  if (from.NeedsLogin()) from_login = logins.Read(SideLabel("FROM", options.from));
  if (to.NeedsLogin()) to_login = logins.Read(SideLabel("TO", options.to));

  // Started after the logins, so the time spent typing does not lower the rate in the summary.
  const Clock::time_point started = Clock::now();
  std::unique_ptr<CopySide> source =
      OpenSide(from, SideRole::Source, from_login.user, std::string(from_login.password.view()));
  std::unique_ptr<CopySide> target =
      OpenSide(to, SideRole::Target, to_login.user, std::string(to_login.password.view()));

  // Read and check the whole source before the target is touched.
  std::vector<TableRows> tables;
  std::vector<TableSummary> source_sums;
  std::size_t total_rows = 0;
  source->RefuseNewerSchema();
  target->RefuseNewerSchema();
  Progress progress;
  // On SQLite and PostgreSQL one transaction spans all the reads, so the tables fit each other
  // even if someone writes to the source meanwhile.
  source->BeginReading();
  for (const CopyTable& table : CatalogueTables()) {
    progress.Reading(table.name);
    TableRows rows = source->Read(table);
    // The cells lie row after row in one flat list, so a remainder means an incomplete row: 30
    // cells at 14 columns leave 2 over.
    if (rows.cells.size() % table.columns.size() != 0)
      throw CatalogueFailure("reading " + std::string(table.name) + " failed");
    // Done before summing here and again after reading back, so both checksums are taken over
    // values in the same form.
    Normalize(rows);
    source_sums.push_back(Summarize(rows));
    total_rows += rows.rows();
    tables.push_back(std::move(rows));
  }
  source->EndReading();
  progress.Done();
  if (!options.lenient) {
    const std::vector<std::string> refused = RefusedRows(tables);
    if (!refused.empty()) {
      // Every refused row goes to standard error; the exception carries only their number.
      for (const std::string& line : refused) std::cerr << "refused: " << line << "\n";
      throw CatalogueFailure(
          std::to_string(refused.size()) +
          " row(s) would be refused by the target's constraints; nothing was copied "
          "(--lenient copies them into a target without constraints)");
    }
  }

  // Must come before Begin(): a missing table shows on a server as a failed query, and inside a
  // PostgreSQL transaction that would make every later statement fail.
  const TargetState state = InspectTarget(*target, to.kind == SideLocation::Kind::Csv);
  // Sentinel rows are not counted, so a target holding nothing else is filled without --replace.
  if (!state.holding.empty() && !options.replace) {
    std::string list;
    for (const std::string& table : state.holding) list += (list.empty() ? "" : ", ") + table;
    throw CatalogueFailure("the target holds catalogue rows already: " + list +
                           "; --replace replaces them");
  }

  std::vector<TableSummary> target_sums;
  try {
    // Inside the try block because Begin() may already have created the catalogue file, which
    // Rollback() then removes.
    target->Begin();
    if (state.tables_missing) target->CreateTables(options.lenient);
    // Runs even when only sentinel rows are there: the source is read with its own sentinels,
    // which would otherwise meet the target's under the same key.
    if (!state.tables_missing) target->ClearAll();
    for (TableRows& rows : tables) {
      // Changes the row order after the source was summed, and the read-back asks for no order, so
      // Normalize and Summarize together must give the same checksum whatever order the rows come
      // in.
      OrderParentsFirst(rows);
      progress.Table(rows.table->name, rows.rows());
      target->Write(rows, [&](std::size_t done) { progress.Rows(done); });
    }
    progress.Done();
    // Still inside the transaction, which sees its own uncommitted rows; a CSV folder gives back
    // its partial files. A separate loop, so each table is compared as it stands after all the
    // writes.
    for (std::size_t t = 0; t < tables.size(); ++t) {
      TableRows back = target->Read(*tables[t].table);
      Normalize(back);
      target_sums.push_back(Summarize(back));
      // The count alone is not enough: a column that shortens a text gives back as many rows as
      // were written, but another checksum.
      if (target_sums[t].rows != source_sums[t].rows ||
          target_sums[t].checksum != source_sums[t].checksum) {
        throw CatalogueFailure(
            std::string(tables[t].table->name) +
            " reads back otherwise than it was written (the target's columns do not hold "
            "the values as they are); nothing was copied");
      }
    }
    // Can still fail, for instance on the reference check of a SQLite target, so it stays inside
    // the try block.
    target->Commit();
  } catch (...) {
    progress.Done();
    // Rollback() is noexcept, so the error rethrown is the one that stopped the copy.
    target->Rollback();
    throw;
  }
  PrintSummary(out, source_sums, target_sums, total_rows,
               std::chrono::duration<double>(Clock::now() - started).count());
  // The state was taken before the copy, so it still tells whether the tables were created by this
  // run.
  if (to.IsCatalogueFile() && state.tables_missing) {
    out << "the new catalogue has no login yet: qornadmin account add " << to.target << " USER\n";
  }
}

}  // namespace qorn_db
