// The steps every handler repeats to reach the database: open the request's
// connection with the login's setting, run a query with bound values, count and
// read its rows, and run data-changing statements in one transaction. Every
// failure of the database client ends here as the branch the page already has;
// nothing thrown by the client leaves these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"
#include "IsapiHlp.h"
#include "operationen/rahmen/fragmente.h"

namespace operationen {

// A whole number as the forms and links send it: an optional sign and decimal
// digits within the 64-bit range, nothing else.
std::optional<std::int64_t> WholeNumber(std::string_view text);

// A value bound to one placeholder of a statement. A number field that is not
// a whole number gives an unusable value: the query or statement that carries
// it fails as one the database refused, and nothing runs.
class Bound {
 public:
  static Bound Text(std::string_view text);        // exactly as sent, a blank is not empty
  static Bound TextOrNull(std::string_view text);  // empty text is NULL
  // A text the record cannot be without, such as a name: empty text is
  // unusable, so the save is refused by us whatever the catalogue's columns allow.
  static Bound RequiredText(std::string_view text);
  static Bound Number(std::int64_t number);
  static Bound Number(std::string_view text);  // unusable unless a whole number
  static Bound NumberOr(std::string_view text, std::int64_t when_empty);
  static Bound NumberOrNull(std::string_view text);  // empty is NULL
  static Bound Null();
  static Bound Unusable();  // refuses its statement like a value the database rejects

  bool IsUsable() const { return usable_; }
  const adodb::Value& value() const { return value_; }

 private:
  adodb::Value value_;
  bool usable_ = true;
};

// The request's connection. Closed, and so back in the pool, on every path.
class Database {
 public:
  // `decimal_separator` writes Form::Decimal until a request's open takes
  // its Site's.
  explicit Database(char decimal_separator = '.') : decimal_separator_(decimal_separator) {}
  ~Database() noexcept { Close(); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // OpenConnection(request): opens with a copy of the setting `request` is
  // served with (the stored one, or in browser scope its session's), and
  // writes decimals with its Site's separator. False
  // when nobody is logged in, or the open fails or leaves errors.
  bool OpenConnection(const IsapiHlp::Request& request);
  // True after OpenConnection(request) found the request logged out in
  // browser scope (IsLoggedOutBrowser); false after any other open.
  bool LoggedOut() const { return logged_out_; }
  // True after OpenConnection(request) in browser scope, whose edit forms
  // carry the record's version (stand.h).
  bool InBrowserScope() const { return browser_scope_; }
  // OpenConnection(client, setting): the same with the given setting, through
  // CLIENT (the Site's); the login passes LoginCheck::Always so the password
  // is checked against the database.
  bool OpenConnection(adodb::Client& client, std::string_view setting,
                      adodb::LoginCheck check = adodb::LoginCheck::MayReuse);
  void Close() noexcept;

  adodb::Connection& connection() { return connection_; }
  char decimal_separator() const { return decimal_separator_; }

 private:
  adodb::Connection connection_;
  char decimal_separator_;
  bool logged_out_ = false;
  bool browser_scope_ = false;
};

// How ColumnText writes a value.
enum class Form {
  Text,     // the stored text
  Integer,  // a whole number in decimal, a half rounded to the even neighbour
  Decimal,  // up to 15 significant digits, the server's decimal separator (the Site's)
};

// One query's result on the request's connection. Closed on every path. Reading
// a row never throws: a failing read yields empty text, or ends the rows.
class Query {
 public:
  explicit Query(Database& database) : database_(database) {}
  ~Query() noexcept { Close(); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // True when the query ran and left no errors. `values` are bound
  // to the '?' placeholders in order.
  bool Open(std::string_view statement, std::initializer_list<Bound> values = {});
  bool Open(std::string_view statement, std::span<const Bound> values);

  // True once the query ran (by Open, or in its QueryGroup) until Close.
  bool IsOpen() const { return open_; }
  // Rows of the result, 0 when the query failed. The cursor does not move.
  std::size_t CountRecords() const;
  bool AtEnd() const;
  void MoveFirst();
  void MoveNext();

  // Every column reader below looks its alias up without raising; an alias
  // the query does not name is a fault in the handler and stops the program
  // (assertions stay on in every build), so a misspelt alias never shows as
  // an empty cell. Without a current row they read as NULL.

  // True for a database NULL.
  bool IsNull(std::string_view alias) const;
  // The column's value in the current row as text in the given form; NULL gives empty text.
  std::string ColumnText(std::string_view alias, Form form = Form::Text) const;
  // Appends ColumnText to the page, escaped (numbers need no escaping).
  void AppendColumn(Page& page, std::string_view alias, Form form = Form::Text) const;
  // True when the column's text equals `text` exactly; NULL equals no text.
  bool ColumnEquals(std::string_view alias, std::string_view text) const;
  // The column's value in the current row as the database delivered it;
  // null without a current row.
  const adodb::Value* Field(std::string_view alias) const { return FieldOrNull(alias); }

  void Close() noexcept;

 private:
  friend class QueryGroup;
  const adodb::Value* FieldOrNull(std::string_view alias) const;

  Database& database_;
  adodb::Recordset recordset_;
  bool open_ = false;
};

// Queries of one page that need none of each other's results, run together
// on the request's connection in the order added (adodb::QueryBatch: one
// round trip to a PostgreSQL server). After Run each query is as its own Open
// would leave it.
class QueryGroup {
 public:
  explicit QueryGroup(Database& database) : database_(database), batch_(database.connection()) {}
  QueryGroup(const QueryGroup&) = delete;
  QueryGroup& operator=(const QueryGroup&) = delete;

  // QUERY runs at Run; a value that is not usable keeps it from running, as Open would.
  void Add(Query& query, std::string_view statement, std::initializer_list<Bound> values = {});
  void Run();

 private:
  Database& database_;
  adodb::QueryBatch batch_;
  std::vector<Query*> queries_;  // the queries that go to the database, in the batch's order
};

// One data-changing statement and the values bound to its placeholders.
struct Statement {
  std::string_view text;
  std::vector<Bound> values;
  // Set for the update of an edit save, which must meet the record's row: a
  // query that reads the row by its number ('?', bound to `key`). When the
  // update met no row by the database's count (or the driver cannot tell, or
  // counts only rows whose values changed), the query is asked in the same
  // transaction whether the row is there; without it the save fails.
  std::string_view row_query = {};
  Bound key = Bound::Null();
};

// ExecuteStatement: runs the statements in order in one transaction on the
// open connection; commits and appends SavedLine only when every statement ran,
// every update that must meet its row met it, and no error is left; otherwise
// rolls back and appends NotSavedLine. Closes the connection.
void ExecuteStatement(Page& page, Database& database, std::span<const Statement> statements);

// What one transaction of RunInOneTransaction came to.
struct TransactionOutcome {
  bool committed = false;
  // A transaction of Kind::NewNumber that held the database's new-number lock.
  bool held_new_number_lock = false;
};

// The core of ExecuteStatement, for a save whose statements depend on what
// it reads in its own transaction: begins a transaction of KIND on the open
// connection, calls STATEMENTS (which may query and run statements on the
// same connection, and raise adodb::Error) and runs the statements it
// returns (valid until the transaction ends) as ExecuteStatement does;
// commits only when all ran, rolls back otherwise, also when it returns
// nullopt (the save refused). Leaves the connection open.
TransactionOutcome RunInOneTransaction(
    Database& database, adodb::Transaction::Kind kind,
    const std::function<std::optional<std::span<const Statement>>()>& statements);

}  // namespace operationen
