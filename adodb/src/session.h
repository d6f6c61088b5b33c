// One physical connection of a backend, as the Connection and Recordset use
// it. Statement texts, bound values and result aliases cross this interface
// in UTF-8; result cells are stored in Windows-1252 as they are read, each
// backend going through CellWriter (text_boundary.h), so all convert alike.
// Every failing call throws adodb::Error with a message that names the step
// and never a password or a bound value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/admin.h"
#include "adodb/adodb.h"

namespace adodb::detail {

// The whole result of one query (admin.h's Rows), text in Windows-1252
// unless the session keeps UTF-8 (KeepUtf8Text).
using QueryResult = admin::Rows;

// One query of a batch (Session::QueryEach): its text and values in, its
// result or the message of its failure out.
struct BatchedQuery {
  std::string_view statement;
  std::span<const Value> values;
  QueryResult result;
  std::optional<std::string> failure;  // set when the query failed; result is then empty
};

class Session {
 public:
  Session() = default;
  virtual ~Session() noexcept = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  virtual void Begin() = 0;
  // Begins a transaction that holds the database's new-number lock until it
  // ends: adds that read the largest record number in such a transaction, in
  // any process, read it one after another, each after the one before has
  // committed or rolled back. False when the database behind knows no such
  // lock: the transaction is then a plain one, and another process may
  // take the same number meanwhile.
  virtual bool BeginNewNumber() {
    Begin();
    return false;
  }
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Runs one data-changing statement. Returns the rows an insert, update or
  // delete met (an update counts every row its condition selects, whether or
  // not a value changed), 0 for other statements, -1 when the driver cannot
  // tell.
  virtual std::int64_t Execute(std::string_view statement, std::span<const Value> values) = 0;
  virtual void Query(std::string_view statement, std::span<const Value> values,
                     QueryResult& result) = 0;
  // Queries that need none of each other's results, each answered as Query
  // answers it, in order; one that fails leaves the others as they would be
  // had it run alone. A backend that can send them together does; this one
  // runs them one after another.
  virtual void QueryEach(std::span<BatchedQuery> queries) {
    for (BatchedQuery& q : queries) QueryAlone(q);
  }

  // The dialect hook: the statement as this connection's database runs it.
  // The statement texts are written once for every backend
  // (statement_dialect.h); each session adapts them to its database, once per
  // text (statement_memo.h).
  virtual std::string Adapted(std::string_view statement) const = 0;

  // True while a transaction is open on the connection.
  virtual bool InTransaction() const = 0;
  // False once the connection itself is lost (not just one statement refused);
  // checked before a pooled connection is handed out and when it is closed.
  virtual bool IsUsable() = 0;
  // Asked before an idle connection is handed out again: false once the login
  // it was opened with may no longer hold (the account was changed or
  // removed, or the connection is older than a login is trusted unchecked).
  // Such a connection is closed and the next Open checks the login afresh.
  virtual bool IsLoginCurrent() { return true; }
  // Whether a statement may wait on a database server (PostgreSQL, ODBC);
  // false for a file database, whose statements finish without waiting.
  virtual bool WaitsOnServer() const { return true; }
  // Called when the connection is closed, before it may go back to the pool:
  // ends what the backend keeps open for one use of the connection. A failure
  // leaves the connection unusable, so it is not kept.
  virtual void EndOfUse() noexcept {}

  // Leaves result text in the database's UTF-8 instead of Windows-1252: for a
  // tool moving rows between databases, where a character the code page has
  // no byte for must arrive as it is, not as '?'.
  void KeepUtf8Text() { keep_utf8_ = true; }

  // What Connection::Open learnt when it opened this physical connection,
  // kept with it in the pool (whose key names the same entry and login):
  // the schema version the catalogue recorded, and the login's user and the
  // names-file entry's name, both in Windows-1252 as the extension writes them.
  struct Opened {
    std::int64_t catalogue_version = 0;
    std::string user;
    std::string data_source;
  };
  Opened opened;

 protected:
  // One query of a batch by Query, its failure kept in it.
  void QueryAlone(BatchedQuery& q) {
    q.failure.reset();
    try {
      Query(q.statement, q.values, q.result);
    } catch (const std::exception& e) {
      q.result = QueryResult();
      q.failure = e.what();
    }
  }

  bool keep_utf8_ = false;
};

}  // namespace adodb::detail
