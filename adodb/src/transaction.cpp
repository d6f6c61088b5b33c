// Transaction: BeginTrans (or BeginTransForNewNumber) when made, CommitTrans on request,
// RollbackTrans when it goes out of scope uncommitted.
#include "adodb/adodb.h"

namespace adodb {

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
  if (kind == Kind::NewNumber) {
    holds_new_number_lock_ = connection_.BeginTransForNewNumber();
  } else {
    connection_.BeginTrans();
  }
}

Transaction::~Transaction() noexcept {
  if (committed_ || !connection_.in_transaction_) return;
  try {
    connection_.RollbackTrans();
  } catch (const Error&) {
    // The connection still holds the transaction, so closing it discards it.
  }
}

void Transaction::Commit() {
  connection_.CommitTrans();
  committed_ = true;
}

}  // namespace adodb
