// The database steps of every handler, and the rule that turns each failure
// of the database client into the branch the page already has.
#include "operationen/rahmen/datenbank.h"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "operationen/anmeldung/verbindungstext.h"
#include "site.h"

namespace operationen {

namespace {

void AppendInteger(std::string& out, std::int64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, result.ptr);
}

// A number rounded to the nearest whole number, a half to the even neighbour.
std::int64_t RoundHalfEven(double value) {
  constexpr double kLimit = 9.2233720368547758e18;  // outside this, int64 cannot hold it
  if (!(value > -kLimit && value < kLimit)) return value < 0 ? INT64_MIN : INT64_MAX;
  return static_cast<std::int64_t>(std::nearbyint(value));  // the default mode rounds to even
}

// General format with at most 15 significant digits: no trailing zeros, no
// separator for whole values, an exponent only below 0.00001 or with more
// than 15 digits before the separator.
void AppendDecimal(std::string& out, double value, char decimal_separator) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Inf" : "Inf";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  // Fifteen significant digits, correctly rounded: d.dddddddddddddde±XX
  char scientific[32];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                     std::chars_format::scientific, 14);
  *written.ptr = '\0';
  const char* p = scientific;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits_buffer[16];
  std::size_t digit_count = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits_buffer[digit_count++] = *p;
  }
  const int exponent = std::atoi(p + 1);
  std::string_view digits(digits_buffer, digit_count);
  while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
  if (negative) out += '-';
  if (exponent < -5 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimal_separator;
      out += digits.substr(1);
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += tail;
    return;
  }
  if (exponent < 0) {
    out += '0';
    out += decimal_separator;
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
    return;
  }
  out += digits.substr(0, whole);
  out += decimal_separator;
  out += digits.substr(whole);
}

// A number stored as text (a column the database delivers as characters).
std::optional<double> NumberFromText(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || errno == ERANGE) return std::nullopt;
  return value;
}

void AppendForm(std::string& out, const adodb::Value& value, Form form, char decimal_separator) {
  switch (value.kind()) {
    case adodb::Value::Kind::Null: return;
    case adodb::Value::Kind::Text:
      if (form != Form::Text) {
        if (const auto number = NumberFromText(value.AsText())) {
          if (form == Form::Integer) AppendInteger(out, RoundHalfEven(*number));
          else AppendDecimal(out, *number, decimal_separator);
          return;
        }
      }
      out += value.AsText();
      return;
    case adodb::Value::Kind::Integer:
      if (form == Form::Decimal) AppendDecimal(out, value.AsReal(), decimal_separator);
      else AppendInteger(out, value.AsInteger());
      return;
    case adodb::Value::Kind::Real:
      if (form == Form::Decimal) AppendDecimal(out, value.AsReal(), decimal_separator);
      else if (form == Form::Integer) AppendInteger(out, RoundHalfEven(value.AsReal()));
      else AppendDecimal(out, value.AsReal(), decimal_separator);
      return;
  }
}

bool AllUsable(std::span<const Bound> values) {
  for (const Bound& v : values) {
    if (!v.IsUsable()) return false;
  }
  return true;
}

std::vector<adodb::Value> ValuesOf(std::span<const Bound> values) {
  std::vector<adodb::Value> out;
  out.reserve(values.size());
  for (const Bound& v : values) out.push_back(v.value());
  return out;
}

}  // namespace

std::optional<std::int64_t> WholeNumber(std::string_view text) {
  // One optional sign, then at least one decimal digit and nothing else.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // from_chars takes a minus sign but no plus sign.
  const std::string_view parsed = text.front() == '+' ? digits : text;
  std::int64_t number = 0;
  const auto result = std::from_chars(parsed.data(), parsed.data() + parsed.size(), number);
  if (result.ec != std::errc() || result.ptr != parsed.data() + parsed.size()) return std::nullopt;
  return number;
}

Bound Bound::Text(std::string_view text) {
  Bound b;
  b.value_ = adodb::Value::Text(text);
  return b;
}

Bound Bound::TextOrNull(std::string_view text) { return text.empty() ? Null() : Text(text); }

Bound Bound::RequiredText(std::string_view text) { return text.empty() ? Unusable() : Text(text); }

Bound Bound::Number(std::int64_t number) {
  Bound b;
  b.value_ = adodb::Value::Integer(number);
  return b;
}

Bound Bound::Number(std::string_view text) {
  if (const auto number = WholeNumber(text)) return Number(*number);
  return Unusable();
}

Bound Bound::Unusable() {
  Bound b;
  b.usable_ = false;
  return b;
}

Bound Bound::NumberOr(std::string_view text, std::int64_t when_empty) {
  return text.empty() ? Number(when_empty) : Number(text);
}

Bound Bound::NumberOrNull(std::string_view text) { return text.empty() ? Null() : Number(text); }

Bound Bound::Null() { return Bound(); }

bool Database::OpenConnection(const IsapiHlp::Request& request) {
  decimal_separator_ = request.site().decimal_separator();
  const std::string setting = RequestConnectionText(request);
  const bool opened = OpenConnection(request.site().database_client(), setting);
  logged_out_ = IsLoggedOutBrowser(request, setting);
  browser_scope_ = request.site().login_settings().scope == LoginScope::Browser;
  if (!opened) return false;
  // The process-wide login's backend, for the host's question whether the
  // next call may wait (ExtensionCallMayWait).
  qornisapi::Site& site = request.site();
  if (site.login_settings().scope == LoginScope::Process)
    site.connection_text().NoteServerWait(setting, connection_.WaitsOnServer());
  return true;
}

bool Database::OpenConnection(adodb::Client& client, std::string_view setting,
                              adodb::LoginCheck check) {
  Close();
  logged_out_ = false;
  browser_scope_ = false;
  if (setting.empty()) return false;  // nobody is logged in
  try {
    connection_.Open(client, setting, check);
  } catch (const adodb::Error&) {
    connection_.Close();
    return false;
  }
  return true;
}

void Database::Close() noexcept { connection_.Close(); }

bool Query::Open(std::string_view statement, std::initializer_list<Bound> values) {
  return Open(statement, std::span<const Bound>(values.begin(), values.size()));
}

bool Query::Open(std::string_view statement, std::span<const Bound> bound) {
  Close();
  if (!database_.connection().IsOpen()) return false;
  if (!AllUsable(bound)) return false;  // a number field that is no number: nothing runs
  try {
    recordset_.Open(statement, ValuesOf(bound), database_.connection());
  } catch (const adodb::Error&) {
    recordset_.Close();
    return false;
  }
  open_ = true;
  return true;
}

std::size_t Query::CountRecords() const { return open_ ? recordset_.RecordCount() : 0; }

bool Query::AtEnd() const { return !open_ || recordset_.IsEOF(); }

void Query::MoveFirst() {
  if (!open_) return;
  try {
    recordset_.MoveFirst();
  } catch (const adodb::Error&) {
    open_ = false;  // no further rows can be read
  }
}

void Query::MoveNext() {
  if (!open_) return;
  try {
    recordset_.MoveNext();
  } catch (const adodb::Error&) {
    open_ = false;
  }
}

const adodb::Value* Query::FieldOrNull(std::string_view alias) const {
  if (!open_) return nullptr;
  const std::size_t column = recordset_.ColumnIndex(alias);
  assert(column != adodb::Recordset::no_column && "the query names no column of this alias");
  return recordset_.FieldAt(column);  // null when there is no current row
}

bool Query::IsNull(std::string_view alias) const {
  const adodb::Value* value = FieldOrNull(alias);
  return value == nullptr || value->IsNull();
}

std::string Query::ColumnText(std::string_view alias, Form form) const {
  std::string text;
  if (const adodb::Value* value = FieldOrNull(alias))
    AppendForm(text, *value, form, database_.decimal_separator());
  return text;
}

void Query::AppendColumn(Page& page, std::string_view alias, Form form) const {
  const adodb::Value* value = FieldOrNull(alias);
  if (value == nullptr) return;
  if (value->kind() == adodb::Value::Kind::Text && form == Form::Text) {
    AppendEscaped(page, value->AsText());
    return;
  }
  std::string text;
  AppendForm(text, *value, form, database_.decimal_separator());
  AppendEscaped(page, text);
}

bool Query::ColumnEquals(std::string_view alias, std::string_view text) const {
  const adodb::Value* value = FieldOrNull(alias);
  if (value == nullptr || value->IsNull()) return false;
  if (value->kind() == adodb::Value::Kind::Text) return value->AsText() == text;
  return ColumnText(alias) == text;
}

void Query::Close() noexcept {
  recordset_.Close();
  open_ = false;
}

void QueryGroup::Add(Query& query, std::string_view statement,
                     std::initializer_list<Bound> values) {
  query.Close();
  if (!database_.connection().IsOpen()) return;
  const std::span<const Bound> bound(values.begin(), values.size());
  if (!AllUsable(bound)) return;  // a number field that is no number: it does not run
  try {
    batch_.Add(statement, ValuesOf(bound), query.recordset_);
  } catch (const std::exception&) {
    return;  // out of memory: the query stays closed, as a failed Open leaves it
  }
  queries_.push_back(&query);
}

void QueryGroup::Run() {
  const std::vector<Query*> queries = std::exchange(queries_, {});
  if (queries.empty()) return;
  try {
    const std::vector<bool> ran = batch_.Run();
    for (std::size_t i = 0; i < queries.size(); ++i) queries[i]->open_ = ran[i];
  } catch (const std::exception&) {
    for (Query* query : queries) query->Close();
  }
}

namespace {

// Whether the row an update must meet is there, read in the update's transaction.
bool RowExists(adodb::Connection& connection, const Statement& statement) {
  adodb::Recordset row;
  row.Open(statement.row_query, {statement.key.value()}, connection);
  return !row.IsEOF();
}

// True when every statement ran in the open transaction; raises
// adodb::Error when the database refused one.
bool RunAll(adodb::Connection& connection, std::span<const Statement> statements) {
  for (const Statement& statement : statements) {
    if (!AllUsable(statement.values))
      return false;  // refused like a statement the database rejects
    const std::int64_t affected = connection.Execute(statement.text, ValuesOf(statement.values));
    // A record removed since its form was opened: nothing of the save stays.
    if (!statement.row_query.empty() && affected <= 0 && !RowExists(connection, statement))
      return false;
  }
  return true;
}

}  // namespace

// On any failure the transaction is rolled back as it goes out of scope.
TransactionOutcome RunInOneTransaction(
    Database& database, adodb::Transaction::Kind kind,
    const std::function<std::optional<std::span<const Statement>>()>& statements) {
  TransactionOutcome outcome;
  adodb::Connection& connection = database.connection();
  try {
    adodb::Transaction transaction(connection, kind);
    outcome.held_new_number_lock = transaction.HoldsNewNumberLock();
    const std::optional<std::span<const Statement>> to_run = statements();
    if (!to_run || !RunAll(connection, *to_run)) return outcome;
    transaction.Commit();
    outcome.committed = true;
  } catch (const adodb::Error&) {
  }
  return outcome;
}

void ExecuteStatement(Page& page, Database& database, std::span<const Statement> statements) {
  const auto all = [statements] { return std::optional(statements); };
  page += RunInOneTransaction(database, adodb::Transaction::Kind::Plain, all).committed
              ? SavedLine
              : NotSavedLine;
  database.Close();
}

}  // namespace operationen
