// The admin tools' face of the client: the backend table and a session, with
// nothing of either left visible.
#include "adodb/admin.h"

#include "backends.h"
#include "catalogue_version.h"
#include "client_state.h"
#include "file_session.h"
#include "names_file.h"

namespace adodb::admin {

bool Location::IsServer() const { return backend_->is_server; }

bool Location::IsPostgresql() const { return backend_->is_postgresql; }

// The match is case-sensitive, and a text shorter than a prefix cannot match it. Rows that take
// the rest are not considered, so false does not mean that ResolveLocation would refuse the text.
bool IsLocation(std::string_view text) {
  for (const detail::Backend* backend : detail::Backends()) {
    for (std::string_view prefix : backend->prefixes) {
      if (text.substr(0, prefix.size()) == prefix) return true;
    }
  }
  return false;
}

// Goes through the names file's own parser, so both accept and refuse the same texts:
// "sqlite:a.db" becomes the line "copy = sqlite:a.db", and the entry "copy" is then looked up in
// it. The name in the line and the name looked up must stay the same.
Location ResolveLocation(std::string_view text, std::string_view folder) {
  // One line of a names file of its own, under a name of its own.
  const std::string line = "copy = " + std::string(text) + "\n";
  detail::Checked<detail::Location> found = detail::FindLocation(line, folder, "copy");
  if (!found) throw Error(found.reason());
  return Location(*found->backend, std::move(found->target));
}

// Nothing is checked here; a path that cannot be opened shows only when a FileSession is made from
// the location.
Location CatalogueFile(std::string_view path) {
  return Location(detail::FileBackend(), std::string(path));
}

Location LookUpDataSource(std::string_view name) {
  // The detail:: qualifier matters: without it the call would name this very function.
  detail::Checked<detail::Location> found = detail::LookUpDataSource(name);
  if (!found) throw Error(found.reason());
  return Location(*found->backend, std::move(found->target));
}

// The initializer of session_ reads backend_, so backend_ must stay declared before session_ in
// the class. The row's open is called directly, which bypasses the pool, and verify_afresh keeps
// its default of false.
Session::Session(Client& client, const Location& location, const std::string& user,
                 const std::string& password)
    : client_(client),
      backend_(*location.backend_),
      session_(backend_.open({client.state(), location.target(), user, password})) {
  // Must come before the first statement, or rows would arrive in Windows-1252.
  session_->KeepUtf8Text();
}

// Defaulted here because the header only forward-declares detail::Session, and unique_ptr needs
// the complete type to delete it.
Session::~Session() noexcept = default;

void Session::Begin() { session_->Begin(); }

void Session::Commit() { session_->Commit(); }

void Session::Rollback() { session_->Rollback(); }

bool Session::InTransaction() const { return session_->InTransaction(); }

std::int64_t Session::Execute(std::string_view statement, std::span<const Value> values) {
  return session_->Execute(statement, values);
}

Rows Session::Query(std::string_view statement, std::span<const Value> values) {
  Rows result;
  session_->Query(statement, values, result);
  return result;
}

void Session::RefuseUnknownSchemaVersion() {
  detail::RefuseUnknownCatalogueVersion(*session_, backend_,
                                        client_.state().newest_catalogue_version);
}

FileStatement::FileStatement(std::unique_ptr<detail::FileStatement> statement)
    : statement_(std::move(statement)) {}
FileStatement::~FileStatement() noexcept = default;
// The source of a move is left without a statement; it may only be destroyed or assigned to, since
// Run and Read dereference the pointer unchecked.
FileStatement::FileStatement(FileStatement&&) noexcept = default;
FileStatement& FileStatement::operator=(FileStatement&&) noexcept = default;

std::int64_t FileStatement::Run(std::span<const Value> values) { return statement_->Run(values); }

Rows FileStatement::Read(std::span<const Value> values) {
  Rows rows;
  statement_->Read(values, rows);
  return rows;
}

FileSession::FileSession(const Location& location) {
  // A server's row has a null open_file, so this test must precede the call through it.
  if (location.backend_->open_file == nullptr)
    throw Error("the location is a server, not a catalogue file");
  session_ = location.backend_->open_file(location.target());
  backend_ = location.backend_;
}

FileSession::~FileSession() noexcept = default;

void FileSession::Run(std::string_view statements) { session_->Run(statements); }

void FileSession::RunQuietly(std::string_view statements) noexcept {
  session_->RunQuietly(statements);
}

FileStatement FileSession::Prepare(std::string_view statement) {
  return FileStatement(session_->Prepare(statement));
}

Rows FileSession::Read(std::string_view statement, std::span<const Value> values) {
  // The temporary statement lives until the full expression ends, after Read has filled the rows
  // it returns.
  return Prepare(statement).Read(values);
}

void FileSession::CopyPagesInto(FileSession& destination, std::chrono::milliseconds patience) {
  // Comparing row addresses is enough, as each session keeps the pointer its location carried; a
  // mismatch raises before any page is copied.
  if (destination.backend_ != backend_)
    throw Error("the pages of a catalogue file go only into a file of its backend");
  session_->CopyPagesInto(*destination.session_, patience);
}

}  // namespace adodb::admin
