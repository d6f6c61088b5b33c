// QueryBatch: independent queries handed to the session together
// (Session::QueryEach), each result given to its recordset as Open gives it.
#include <utility>

#include "adodb/adodb.h"
#include "client_state.h"
#include "session.h"
#include "text_boundary.h"

namespace adodb {

void QueryBatch::Add(std::string_view statement, std::span<const Value> values, Recordset& into) {
  into.Close();
  added_.push_back(
      Added{std::string(statement), std::vector<Value>(values.begin(), values.end()), &into});
}

std::vector<bool> QueryBatch::Run() {
  std::vector<Added> added = std::exchange(added_, {});
  if (connection_.session_ == nullptr) connection_.Fail("the connection is not open");
  std::vector<bool> ran(added.size(), false);
  // The texts in UTF-8, kept until the session has answered.
  std::vector<detail::Utf8Statement> texts;
  std::vector<detail::Utf8Values> bound;
  std::vector<detail::BatchedQuery> queries;
  texts.reserve(added.size());
  bound.reserve(added.size());
  queries.reserve(added.size());
  try {
    for (const Added& a : added) {
      texts.emplace_back(a.statement);
      bound.emplace_back(a.values);
      queries.push_back(
          detail::BatchedQuery{texts.back().text(), bound.back().values(), {}, std::nullopt});
    }
  } catch (const std::exception&) {
    return ran;  // a text that cannot be converted: nothing runs, as Open would refuse each
  }
  connection_.session_->QueryEach(queries);
  bool any_failed = false;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    detail::BatchedQuery& q = queries[i];
    if (q.failure) {
      any_failed = true;
      continue;
    }
    try {
      detail::AliasesToWindows1252(q.result);
    } catch (const std::exception&) {
      continue;
    }
    connection_.client_->watch.NoteAnsweredStatement();
    added[i].into->Take(std::move(q.result.columns), std::move(q.result.cells), q.result.rows,
                        connection_);
    ran[i] = true;
  }
  if (any_failed) connection_.NoteSessionFailure();
  return ran;
}

}  // namespace adodb
