// Reading the names file and checking each location before it is used; the
// check of the whole file for isapihost --check-config and for the error
// stream (source_watch.h) walks the same lines with the same rules.
#include "names_file.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "adodb/adodb.h"
#include "ascii.h"
#include "client_state.h"
#include "source_watch.h"

namespace adodb::detail {
namespace {

// Largest names file read: a few dozen lines in practice; a bigger file is
// refused rather than read without end.
constexpr std::size_t max_names_file_bytes = 1 << 20;

}  // namespace

std::string DataSourceKey(std::string_view name) { return LowerAscii(TrimSpace(name)); }

namespace {

// A sound line's entry: its DataSourceKey, and its location with the name as
// the line spells it.
struct NamesFileEntry {
  std::string key;
  Location location;
};

// One line of a names file, without its comment and surrounding blanks: its
// entry, or what is wrong with it in words that never repeat the line (a typo
// may have put a password there). SEEN holds the names of the lines before it.
Checked<NamesFileEntry> ParseLine(std::string_view line, std::string_view folder,
                                  std::unordered_set<std::string>& seen) {
  using Result = Checked<NamesFileEntry>;
  // A NUL would end the path or the connection string early for the C
  // interfaces behind, so that they read another location than the line's.
  if (line.find('\0') != std::string_view::npos) return Result::Refused("a line holds a NUL byte");
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return Result::Refused("no '=' between name and location");
  const std::string_view spelt = TrimSpace(line.substr(0, equals));
  NamesFileEntry entry{DataSourceKey(spelt), {}};
  const std::string_view target = TrimSpace(line.substr(equals + 1));
  if (entry.key.empty() || target.empty()) return Result::Refused("a name or a location is empty");
  if (!seen.insert(entry.key).second) return Result::Refused("a name is given twice");
  entry.location.name = std::string(spelt);
  entry.location.backend = &BackendFor(target);
  Checked<std::string> placed = entry.location.backend->place(target, folder);
  if (!placed) return Result::Refused(placed.reason());
  entry.location.target = std::move(*placed);
  return entry;
}

// Walks the lines of a names file: each sound line goes to ENTRY (its name
// and location), each refused one to REFUSED (its number and what is wrong
// with it), which ends the walk by answering false.
template <typename Entry, typename Refused>
void WalkNamesFile(std::string_view file_text, std::string_view folder, Entry entry,
                   Refused refused) {
  std::unordered_set<std::string> seen;
  std::size_t line_number = 0;
  while (!file_text.empty()) {
    ++line_number;
    const std::size_t newline = file_text.find('\n');
    std::string_view line = file_text.substr(0, newline);
    file_text.remove_prefix(newline == std::string_view::npos ? file_text.size() : newline + 1);
    line = TrimSpace(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    Checked<NamesFileEntry> parsed = ParseLine(line, folder, seen);
    if (parsed) entry(parsed->key, std::move(parsed->location));
    else if (!refused(line_number, parsed.reason())) return;
  }
}

// The folder a relative SQLite path of the file at PATH is taken from.
std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view(".")
                                         : path.substr(0, slash == 0 ? 1 : slash);
}

// The names file: its path (empty when none is named) and its text, or why
// there is none, it cannot be read or it is too large.
struct NamesFile {
  std::string path;
  Checked<std::string> text;
};

// The path NAMED gives (ClientSettings::names_file). A client handed none
// takes the environment's: the one place the client reads its environment,
// for the programs that read no settings of their own.
std::string NamesFilePath(const std::optional<std::string>& named) {
  if (named) return *named;
  const char* from_environment = std::getenv(names_file_variable);
  return from_environment == nullptr ? "" : from_environment;
}

NamesFile ReadNamesFile(const std::optional<std::string>& named) {
  std::string path = NamesFilePath(named);
  if (path.empty())
    return {path, Checked<std::string>::Refused(std::string(names_file_variable) +
                                                " names no data-source file")};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {path, Checked<std::string>::Refused("the data-source file cannot be read")};
  std::string text(max_names_file_bytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > max_names_file_bytes)
    return {path, Checked<std::string>::Refused("the data-source file is larger than 1 MiB")};
  return {path, std::move(text)};
}

// The names file's problems as the check and the error stream give them:
// "PATH:LINE: what is wrong", or the path and why it cannot be used.
std::vector<std::string> ProblemsOf(const NamesFile& file) {
  std::vector<std::string> problems;
  if (!file.text) {
    problems.push_back(file.path.empty() ? file.text.reason()
                                         : file.path + ": " + file.text.reason());
    return problems;
  }
  WalkNamesFile(
      *file.text, FolderOf(file.path), [](const std::string&, Location) {},
      [&](std::size_t line_number, const std::string& what) {
        problems.push_back(file.path + ":" + std::to_string(line_number) + ": " + what);
        return true;
      });
  return problems;
}

// Hands the file as this read found it to the watch, which names its
// problems on the error stream when they are new.
void Watch(SourceWatch& watch, const NamesFile& file) {
  const std::size_t fingerprint =
      std::hash<std::string_view>()(file.text ? *file.text : file.text.reason());
  watch.NoteNamesFile(file.path, fingerprint, [&] { return ProblemsOf(file); });
}

}  // namespace

Checked<Location> FindLocation(std::string_view file_text, std::string_view folder,
                               std::string_view name) {
  const std::string wanted = DataSourceKey(name);
  std::optional<Location> found;
  std::string why;
  WalkNamesFile(
      file_text, folder,
      [&](const std::string& key, Location location) {
        if (key == wanted) found = std::move(location);
      },
      [&](std::size_t line_number, const std::string& what) {
        why = "names file line " + std::to_string(line_number) + ": " + what;
        return false;  // the first refused line refuses the whole file
      });
  if (!why.empty()) return Checked<Location>::Refused(std::move(why));
  if (!found) return Checked<Location>::Refused("the data source is not in the names file");
  return std::move(*found);
}

Checked<Location> LookUpDataSource(std::string_view name,
                                   const std::optional<std::string>& names_file,
                                   SourceWatch* watch) {
  const NamesFile file = ReadNamesFile(names_file);
  if (watch != nullptr) Watch(*watch, file);
  if (!file.text) return Checked<Location>::Refused(file.text.reason());
  return FindLocation(*file.text, FolderOf(file.path), name);
}

}  // namespace adodb::detail

namespace adodb {

std::vector<std::string> NamesFileProblems(const ClientSettings& settings) {
  return detail::ProblemsOf(detail::ReadNamesFile(settings.names_file));
}

void Client::WatchNamesFile() {
  state_->watch.StartWatchingNamesFile();
  detail::Watch(state_->watch, detail::ReadNamesFile(state_->names_file));
}

}  // namespace adodb
