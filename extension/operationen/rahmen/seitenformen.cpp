// The page shapes of the record kinds: head, the guard for no connection, the
// bound query, the 0 / 1 / many branch, foot.
#include "operationen/rahmen/seitenformen.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "operationen/anmeldung/verbindungstext.h"
#include "operationen/rahmen/aenderungen.h"
#include "site.h"

namespace operationen {
namespace {

// The containment pattern of every name search: the search text anywhere in the name.
std::string ContainmentPattern(std::string_view search_text) {
  // A search for "Ro" gives "%Ro%"; an empty search text gives "%%", which as a LIKE pattern fits
  // every text, so the page then lists all names.
  std::string pattern = "%";
  pattern += search_text;
  pattern += '%';
  return pattern;
}

// No row: the none line; one row: the record at once; several: nothing.
void ShowOne(Page& page, Database& database, Query& query, RecordWriter one_record,
             std::string_view none_line) {
  const std::size_t rows = query.CountRecords();
  if (rows == 0) {
    page += none_line;
    return;
  }
  // Reached with several rows only from the pages by number, which then show just head and foot;
  // ShowFound branches off before calling here.
  if (rows > 1) return;
  query.MoveFirst();
  one_record(page, database, query);
}

// As ShowOne, but several rows give a result list of every row.
void ShowFound(Page& page, Database& database, Query& query, RecordWriter one_record,
               ResultRowWriter result_row, LinkCommand link) {
  // The list begins at two rows. The none line here is fixed, so a kind's own none_by_number shows
  // on its number page only.
  if (query.CountRecords() <= 1) return ShowOne(page, database, query, one_record, NoEntriesLine);
  page += TableOpen;
  for (query.MoveFirst(); !query.AtEnd(); query.MoveNext()) result_row(page, query, link);
  page += TableClose;
}

// The head of a record page: PageHead, or FormHead with the kind's form script.
void Head(Page& page, const FormScript* script, std::string_view title) {
  if (script == nullptr) PageHead(page, title);
  else FormHead(page, *script, title);
}

// Both search pages run through here and differ in three arguments: the form script (null for the
// plain head), the writer for a single record, and the command the list rows link to. A query that
// does not open adds no line, but the foot still follows.
Page FoundByName(const FormScript* script, std::string_view title, const RecordKind& kind,
                 RecordWriter one_record, LinkCommand link, const Request& request) {
  Page page;
  Head(page, script, title);
  Database database;
  if (OpenForPage(page, database, request)) {
    Query query(database);
    const auto pattern = ContainmentPattern(request.Parameter(parameter::Suchparameter));
    if (query.Open(kind.search_query, {Bound::Text(pattern)}))
      ShowFound(page, database, query, one_record, kind.result_row, link);
  }
  PageFoot(page);
  return page;
}

// A Nummer that is no whole number runs nothing.
Page FoundByNumber(const FormScript* script, std::string_view title, const RecordKind& kind,
                   RecordWriter one_record, std::string_view none_line, const Request& request) {
  Page page;
  Head(page, script, title);
  Database database;
  if (OpenForPage(page, database, request)) {
    Query query(database);
    if (query.Open(kind.number_query, {Bound::Number(request.Parameter(parameter::Nummer))}))
      ShowOne(page, database, query, one_record, none_line);
  }
  PageFoot(page);
  return page;
}

}  // namespace

Page SearchPage(std::string_view title, const RecordKind& kind, const Request& request) {
  return FoundByName(nullptr, title, kind, kind.detail, kind.detail_link, request);
}

Page NumberPage(std::string_view title, const RecordKind& kind, const Request& request) {
  return FoundByNumber(nullptr, title, kind, kind.detail, kind.none_by_number, request);
}

Page EditSearchPage(std::string_view title, const RecordKind& kind, const Request& request) {
  // Both fields default to null in RecordKind. A null script would quietly give the plain head,
  // and a null edit_form would be called as soon as one record is found. The check is gone in
  // builds with NDEBUG.
  assert(kind.form_script != nullptr && kind.edit_form != nullptr && "the kind has no form");
  return FoundByName(kind.form_script, title, kind, kind.edit_form, kind.edit_link, request);
}

Page EditNumberPage(std::string_view title, const RecordKind& kind, const Request& request) {
  assert(kind.form_script != nullptr && kind.edit_form != nullptr && "the kind has no form");
  return FoundByNumber(kind.form_script, title, kind, kind.edit_form, NoEntriesLine, request);
}

Page SaveFrame(const Request& request, std::string_view title,
               const std::function<void(Page&, Database&)>& save) {
  Page page;
  PageHead(page, title);
  Database database;
  // OpenForPage does not fit here: a save page must say NotSavedLine before LoggedOutLine. SAVE
  // runs before this function returns, so it may refer to the caller's locals.
  if (database.OpenConnection(request)) {
    save(page, database);
  } else if (database.LoggedOut()) {
    page += NotSavedLine;
    LoggedOutLine(page);
  }
  PageFoot(page);
  return page;
}

Page SavePage(const Request& request, std::string_view title,
              std::span<const Statement> statements) {
  // The capture copies the span, not the statements; they stay the caller's and outlive the call.
  return SaveFrame(request, title, [statements](Page& page, Database& database) {
    ExecuteStatement(page, database, statements);
  });
}

namespace {

// The edit save's transaction when it checks the version or writes the
// history; true once committed. CHANGED tells a version that was no longer
// the record's.
bool SaveChecked(Database& database, const EditedRecord& record, std::string_view sent_version,
                 bool keeps_history, std::vector<Statement>& statements, bool& changed) {
  adodb::Connection& connection = database.connection();
  const auto checked = [&]() -> std::optional<std::span<const Statement>> {
    // The row is held before it is read. Without the hold, two saves could both find the version
    // they sent still current, and the later one would overwrite the earlier.
    const std::optional<RecordState> before =
        ReadRecordState(database, record.queries, record.number, Hold::Row);
    // CHANGED stays false here, so a failed hold or read is not reported as someone else's save.
    if (!before) return std::nullopt;
    // A record no longer there fails with the statements, as without a version.
    const bool found = !before->values.empty();
    // If the form was read at version A and another save has since made it B, the sent A differs
    // from B and nothing is stored. A form that sent no version skips this check but still gets
    // its history rows.
    if (found && !sent_version.empty() && StateVersion(*before) != sent_version) {
      changed = true;
      return std::nullopt;
    }
    // The history rows join the save's own statements, so that a record and its history are
    // committed together or not at all.
    if (found && keeps_history)
      AppendHistoryRows(statements, record.queries, record.number, *before, record.after,
                        connection.UserName(), HistoryTime());
    // The span is made only after the append, which may move the vector's storage and would leave
    // an earlier span dangling.
    return std::span<const Statement>(statements);
  };
  return RunInOneTransaction(database, adodb::Transaction::Kind::Plain, checked).committed;
}

}  // namespace

// STATEMENTS is taken by value because SaveChecked may append history rows to it.
Page EditSavePage(const Request& request, std::string_view title, const EditedRecord& record,
                  std::vector<Statement> statements) {
  return SaveFrame(request, title, [&](Page& page, Database& database) {
    const std::string_view sent_version = request.Parameter(parameter::StandFeld);
    const bool keeps_history = KeepsHistory(database.connection());
    // Stands before the plain path below, so that a save without a version is noted too, whether
    // or not it succeeds.
    if (!keeps_history)
      request.site().history_notices().NoteWithoutHistory(database.connection().DataSourceName());
    // The plain path serves saves with nothing to compare or record: no version and no history, or
    // a number that names no record. Either a version or a history alone is enough to need the
    // state read first.
    if (!record.number.IsUsable() || (sent_version.empty() && !keeps_history))
      return ExecuteStatement(page, database, statements);
    bool changed = false;
    page += SaveChecked(database, record, sent_version, keeps_history, statements, changed)
                ? SavedLine
                : NotSavedLine;
    if (changed) page += record.changed_meanwhile_line;
    database.Close();
  });
}

Bound EditedRecordNumber(std::string_view nummer_feld) {
  const std::optional<std::int64_t> number = WholeNumber(nummer_feld);
  // "42" gives 42, while "100" and "abc" both give an unusable number. The empty case is tested
  // first, as the value may be read only when there is one.
  if (!number || *number == kSentinelNumber) return Bound::Unusable();
  return Bound::Number(*number);
}

bool OpenForPage(Page& page, Database& database, const Request& request) {
  if (database.OpenConnection(request)) return true;
  // Asked only after a failed opening, to tell a missing session from other failures, which add no
  // line. Callers skip the body on false but still write the foot.
  if (database.LoggedOut()) LoggedOutLine(page);
  return false;
}

bool SaidLoggedOut(Page& page, const Request& request) {
  // Decided from the request and its connection text, without opening a connection.
  if (!IsLoggedOutBrowser(request, RequestConnectionText(request))) return false;
  LoggedOutLine(page);
  return true;
}

Page TitleOnlyPage(std::string_view title, const Request& request) {
  Page page;
  PageHead(page, title);
  // The result is not needed, since no body follows that would have to be skipped.
  SaidLoggedOut(page, request);
  PageFoot(page);
  return page;
}

}  // namespace operationen
