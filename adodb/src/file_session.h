// A file backend's administrator session (admin.h's FileSession): what a row
// of the backend table that opens files gives the admin face. Every failing
// call throws adodb::Error with the database's own message.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "adodb/admin.h"
#include "adodb/adodb.h"

namespace adodb::detail {

class FileStatement {
 public:
  FileStatement() = default;
  virtual ~FileStatement() noexcept = default;
  FileStatement(const FileStatement&) = delete;
  FileStatement& operator=(const FileStatement&) = delete;

  virtual std::int64_t Run(std::span<const Value> values) = 0;
  virtual void Read(std::span<const Value> values, admin::Rows& rows) = 0;
};

class FileSession {
 public:
  FileSession() = default;
  virtual ~FileSession() noexcept = default;
  FileSession(const FileSession&) = delete;
  FileSession& operator=(const FileSession&) = delete;

  virtual void Run(std::string_view statements) = 0;
  virtual void RunQuietly(std::string_view statements) noexcept = 0;
  virtual std::unique_ptr<FileStatement> Prepare(std::string_view statement) = 0;
  // DESTINATION is a session of the same row (the admin face checks it).
  virtual void CopyPagesInto(FileSession& destination, std::chrono::milliseconds patience) = 0;
};

}  // namespace adodb::detail
