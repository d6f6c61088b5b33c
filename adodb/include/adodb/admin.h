// The database client for the admin tools (qornadmin): a location resolved as
// the names file resolves it, a session on a server that runs raw statements
// with text in UTF-8, as the databases store it, so that rows move between
// databases without passing through the site's code page, and a catalogue
// file opened by its administrator (accounts, upgrade, backup, the copy's
// file side). Known by its traits, never by the backend's name. The error convention is adodb.h's:
// every failing call raises adodb::Error and nothing else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"

namespace adodb {

namespace detail {
struct Backend;
class FileSession;
class FileStatement;
}  // namespace detail

namespace admin {

// Where a catalogue lives: the row of the client's backend table a location
// names, and what that row opens (a file's path, a URI, a connection string).
class Location {
 public:
  const std::string& target() const { return target_; }
  // A database server, reached with a login of its own (PostgreSQL, ODBC),
  // rather than a catalogue file holding its accounts.
  bool IsServer() const;
  // Known from the location alone to be PostgreSQL (behind ODBC it may be any
  // server, and has to be asked).
  bool IsPostgresql() const;

 private:
  friend Location ResolveLocation(std::string_view, std::string_view);
  friend Location LookUpDataSource(std::string_view);
  friend Location CatalogueFile(std::string_view);
  friend class Session;
  friend class FileSession;
  Location(const detail::Backend& backend, std::string target)
      : backend_(&backend), target_(std::move(target)) {}
  const detail::Backend* backend_;
  std::string target_;
};

// Whether TEXT begins as a location does (sqlite:, postgresql://, postgres://,
// odbc:), rather than naming a data source.
bool IsLocation(std::string_view text);

// TEXT checked exactly as a line of the names file is, a relative path taken
// from FOLDER. Raises Error with the reason it is refused.
Location ResolveLocation(std::string_view text, std::string_view folder);

// The entry of the names file QORN_DATASOURCES names. Raises Error with the
// reason when the file has none of that name or is refused.
Location LookUpDataSource(std::string_view name);

// The catalogue file at PATH as the tools that are handed a file take it
// (create, account, upgrade, backup, restore): the file backend's row, the
// path as it stands.
Location CatalogueFile(std::string_view path);

// The whole result of one query: column aliases (lower-cased, for the lookup
// that ignores letter case) and the cells row after row; text in UTF-8 from
// an admin Session (the client's own sessions for the site store it in
// Windows-1252).
struct Rows {
  std::vector<std::string> columns;
  std::vector<Value> cells;
  std::size_t rows = 0;
};

// One physical connection to a server location, opened through a client,
// with its text in UTF-8 both ways.
class Session {
 public:
  // Checks the login as every connection does; never a pooled connection.
  Session(Client& client, const Location& location, const std::string& user,
          const std::string& password);
  ~Session() noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // Rows an insert, update or delete met; 0 for other statements, -1 when the
  // driver cannot tell.
  std::int64_t Execute(std::string_view statement, std::span<const Value> values = {});
  // '?' placeholders take VALUES in order.
  Rows Query(std::string_view statement, std::span<const Value> values = {});

  // Raises Error when the catalogue records a schema version newer than the
  // client's newest (or a negative one).
  void RefuseUnknownSchemaVersion();

 private:
  Client& client_;
  const detail::Backend& backend_;
  std::unique_ptr<detail::Session> session_;
};

// One prepared statement of a FileSession, run again and again with new
// values. Raises Error with the database's own message when it fails.
class FileStatement {
 public:
  explicit FileStatement(std::unique_ptr<detail::FileStatement> statement);
  ~FileStatement() noexcept;
  FileStatement(FileStatement&&) noexcept;
  FileStatement& operator=(FileStatement&&) noexcept;
  // Rows an insert, update or delete changed (0 for other statements).
  std::int64_t Run(std::span<const Value> values = {});
  Rows Read(std::span<const Value> values = {});

 private:
  std::unique_ptr<detail::FileStatement> statement_;
};

// A catalogue file opened by its administrator: whoever may write the file
// may change it, so no login is checked. Text in UTF-8 both ways, the
// transaction the caller's (BEGIN, COMMIT in Run). A location that is a
// server has no file session (raises Error).
class FileSession {
 public:
  // Opens the existing file read-write; never creates it. Raises Error
  // "cannot open PATH: REASON".
  explicit FileSession(const Location& location);
  ~FileSession() noexcept;
  FileSession(const FileSession&) = delete;
  FileSession& operator=(const FileSession&) = delete;

  // Runs statements separated by ';' (no values). Raises Error with the
  // database's message.
  void Run(std::string_view statements);
  // Runs statements as Run does, and says nothing of a failure: for the
  // ROLLBACK or COMMIT that ends a transaction on the way out.
  void RunQuietly(std::string_view statements) noexcept;
  // Raises Error "cannot prepare statement: REASON".
  FileStatement Prepare(std::string_view statement);
  // One statement prepared, run with VALUES and its rows read.
  Rows Read(std::string_view statement, std::span<const Value> values = {});

  // Copies every page of this file into DESTINATION, a file of the same
  // backend, in one step under one read transaction of this file (writers
  // go on meanwhile; the copy is the state at its start). Waits up to
  // PATIENCE while another connection holds a lock on either side. Raises
  // Error with the database's reason.
  void CopyPagesInto(FileSession& destination, std::chrono::milliseconds patience);

 private:
  const detail::Backend* backend_ = nullptr;
  std::unique_ptr<detail::FileSession> session_;
};

}  // namespace admin
}  // namespace adodb
