// The last known state of each data source and the line written when it
// changes, and the same for the names file. Data sources are the few names
// of the names file, so the table stays small.
#include "source_watch.h"

#include <cstdio>

#include "backends.h"
#include "names_file.h"

namespace adodb::detail {

void SourceWatch::Note(std::string_view data_source, const std::string& fault) {
  last_contact_.store(fault.empty() ? DatabaseContact::Answered : DatabaseContact::Failed,
                      std::memory_order_relaxed);
  std::string line;
  {
    std::lock_guard guard(states_lock_);
    auto [state, added] = states_.try_emplace(std::string(data_source));
    if (!added && state->second == fault) return;
    if (added && fault.empty()) return;  // answering from the start: nothing to say
    state->second = fault;
    line = "qornisapi: data source " + std::string(data_source) +
           (fault.empty() ? " answers again" : " fails: " + fault);
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);  // stderr is unbuffered: one write per line
}

void SourceWatch::NoteFailed(std::string_view data_source, const std::string& why) {
  if (why == login_refused_or_unreachable) return;  // nothing is known of the source either way
  Note(data_source, why == login_refused ? std::string() : why);
}

bool SourceWatch::IsFailing(std::string_view entry) {
  std::lock_guard guard(states_lock_);
  const auto state = states_.find(entry);
  return state != states_.end() && !state->second.empty();
}

bool SourceWatch::AnyFailing() {
  std::lock_guard guard(states_lock_);
  for (const auto& state : states_)
    if (!state.second.empty()) return true;
  return false;
}

void SourceWatch::StartWatchingNamesFile() {
  std::lock_guard guard(names_file_lock_);
  names_file_watched_ = true;
}

void SourceWatch::NoteNamesFile(std::string_view path, std::size_t fingerprint,
                                const std::function<std::vector<std::string>()>& problems) {
  std::lock_guard guard(
      names_file_lock_);  // held while writing, so the lines of one change stay together
  if (!names_file_watched_) return;
  if (names_file_seen_ && path == names_file_path_ && fingerprint == names_file_fingerprint_)
    return;
  const bool was_refused = names_file_seen_ && names_file_refused_;
  names_file_seen_ = true;
  names_file_path_ = path;
  names_file_fingerprint_ = fingerprint;
  const std::vector<std::string> found = problems();
  names_file_refused_ = !found.empty();
  std::string lines;
  for (const std::string& problem : found) lines += "qornisapi: " + problem + '\n';
  if (names_file_refused_ && names_file_path_.empty())
    lines += "qornisapi: every login fails until " + std::string(names_file_variable) +
             " names a names file\n";
  else if (names_file_refused_)
    lines += "qornisapi: names file " + names_file_path_ +
             " refused as a whole: every login fails until it is mended\n";
  else if (was_refused) lines += "qornisapi: names file " + names_file_path_ + " accepted again\n";
  std::fputs(lines.c_str(), stderr);
}

}  // namespace adodb::detail
