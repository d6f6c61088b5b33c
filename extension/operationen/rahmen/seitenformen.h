// The shapes every record page takes, written once: a record kind is
// described by its queries and writers (RecordKind), and each handler names its
// title and its kind. The branch on the number of rows found stands here too:
// a line for none, the one record at once, and for several a result list on
// the search pages or nothing on the pages reached by number.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "operationen/rahmen/datenbank.h"
#include "operationen/rahmen/fragmente.h"
#include "operationen/rahmen/handler.h"
#include "operationen/rahmen/stand.h"
#include "operationen/rahmen/wortschatz.h"

namespace operationen {

// Writes the one record found; may run further queries on `database`.
using RecordWriter = void (*)(Page& page, Database& database, const Query& record);
// Writes one row of a result list, linking to `link` with the record's number.
using ResultRowWriter = void (*)(Page& page, const Query& record, LinkCommand link);

// A record kind as its pages see it.
struct RecordKind {
  std::string_view search_query;  // one '?': the containment pattern of Suchparameter
  std::string_view number_query;  // one '?': the record number of Nummer
  RecordWriter detail;            // the detail table of one record
  ResultRowWriter result_row;
  LinkCommand detail_link;  // where a row of the search list leads
  // The number page's line for a number that names nothing.
  std::string_view none_by_number = NoEntriesLine;
  // The edit pages, for the kinds that have a form: their heads carry the form script.
  const FormScript* form_script = nullptr;
  RecordWriter edit_form = nullptr;
  LinkCommand edit_link = {};  // where a row of the edit search list leads
};

// Search page: the detail of the one record whose name contains Suchparameter,
// or the list of all of them.
Page SearchPage(std::string_view title, const RecordKind& kind, const Request& request);
// Page by number: the detail of the record Nummer names.
Page NumberPage(std::string_view title, const RecordKind& kind, const Request& request);
// Edit search: as the search page, with the form for the one record.
Page EditSearchPage(std::string_view title, const RecordKind& kind, const Request& request);
// Edit by number: the form of the record Nummer names.
Page EditNumberPage(std::string_view title, const RecordKind& kind, const Request& request);
// A page that holds only its title; in browser scope without a live session,
// the title and LoggedOutLine.
Page TitleOnlyPage(std::string_view title, const Request& request);
// The page of every save: the head with TITLE and SAVE on the open
// connection, which appends the line saying whether the entry was stored;
// head and foot only when no connection opens, and in browser scope without
// a live session NotSavedLine and LoggedOutLine.
Page SaveFrame(const Request& request, std::string_view title,
               const std::function<void(Page&, Database&)>& save);
// A save: the statements run in one transaction, and the page says whether
// the entry was stored; head and foot only when no connection opens, and in
// browser scope without a live session NotSavedLine and LoggedOutLine.
Page SavePage(const Request& request, std::string_view title,
              std::span<const Statement> statements);
// The record an edit save rewrites, beside its statements.
struct EditedRecord {
  const StateQueries& queries;
  Bound number;       // EditedRecordNumber of the form
  RecordState after;  // what the statements store, as the history writes it
  // The kind's line after NotSavedLine when the record was saved by someone
  // else since the form read it.
  std::string_view changed_meanwhile_line;
};

// An edit save: as SavePage, and where the form carries the record's
// version (StandFeld) or the catalogue keeps a history, the transaction
// first holds the record's row and reads its state. A version that is no
// longer the record's stores nothing and answers NotSavedLine and the kind's
// line; a catalogue with a history gets its rows for the changed columns in
// the same transaction. A record no longer there fails as SavePage's does.
Page EditSavePage(const Request& request, std::string_view title, const EditedRecord& record,
                  std::vector<Statement> statements);
// Opens the connection of a page's body; in browser scope without a live
// session appends LoggedOutLine instead. True when the connection is open.
bool OpenForPage(Page& page, Database& database, const Request& request);
// True, with LoggedOutLine appended, for a page in browser scope without a
// live session: for the pages that need no connection to be made.
bool SaidLoggedOut(Page& page, const Request& request);

// The number of the record an edit save rewrites, from its NummerFeld:
// unusable, so that the save stores nothing, unless a whole number other than
// the sentinel 100, the row that stands for "none" everywhere.
Bound EditedRecordNumber(std::string_view nummer_feld);

// A detail row whose value is one column of the current row, in the given form.
inline void ColumnRow(Page& page, std::string_view label, const Query& row, std::string_view alias,
                      Form form = Form::Text, RowWidth width = RowWidth::Normal) {
  DetailRowOpen(page, label, width);
  row.AppendColumn(page, alias, form);
  DetailRowClose(page);
}

}  // namespace operationen
