// qornadmin copy FROM TO: the seven catalogue tables from one data source to
// another, in one transaction on the target, compared on both sides at the end.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qorn_db {

// A command line the copy cannot run; qornadmin answers with the usage.
struct CopyUsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

struct CopyOptions {
  std::string from;
  std::string to;
  bool replace = false;                   // the target's catalogue rows give way to the source's
  bool lenient = false;                   // rows our schema refuses are copied as they are
  std::optional<std::string> login_file;  // the logins, instead of standard input
  bool windows1252 = false;               // a csv: FROM's files are in Windows-1252, not UTF-8
};

extern const std::string_view kCopyUsage;
extern const std::string_view kCopyHelp;

// Throws CopyUsageError.
CopyOptions ParseCopyArguments(std::span<const std::string_view> args);

// Runs the copy, the summary to `out`, the progress line to standard error
// when that is a terminal. Throws CatalogueFailure; the target is then as it
// was before.
void RunCopy(const CopyOptions& options, std::ostream& out);

}  // namespace qorn_db
