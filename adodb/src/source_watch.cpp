// The last known state of each data source and the line written when it
// changes, and the same for the names file. Data sources are the few names
// of the names file, so the table stays small.
#include "source_watch.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "adodb/adodb.h"
#include "backends.h"
#include "names_file.h"

namespace adodb::detail {
namespace {

class SourceWatch {
 public:
  // FAULT empty: the source answers.
  void Note(std::string_view data_source, const std::string& fault) {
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

  void NoteContact(DatabaseContact contact) noexcept {
    if (last_contact_.load(std::memory_order_relaxed) != contact) last_contact_.store(contact, std::memory_order_relaxed);
  }
  DatabaseContact LastContact() const noexcept { return last_contact_.load(std::memory_order_relaxed); }

  bool IsFailing(std::string_view entry) {
    std::lock_guard guard(states_lock_);
    const auto state = states_.find(entry);
    return state != states_.end() && !state->second.empty();
  }

  bool AnyFailing() {
    std::lock_guard guard(states_lock_);
    for (const auto& state : states_)
      if (!state.second.empty()) return true;
    return false;
  }

  void StartWatchingNamesFile() {
    std::lock_guard guard(names_file_lock_);
    names_file_watched_ = true;
  }

  void NoteNamesFile(std::string_view path, std::size_t fingerprint,
                     const std::function<std::vector<std::string>()>& problems) {
    std::lock_guard guard(names_file_lock_);  // held while writing, so the lines of one change stay together
    if (!names_file_watched_) return;
    if (names_file_seen_ && path == names_file_path_ && fingerprint == names_file_fingerprint_) return;
    const bool was_refused = names_file_seen_ && names_file_refused_;
    names_file_seen_ = true;
    names_file_path_ = path;
    names_file_fingerprint_ = fingerprint;
    const std::vector<std::string> found = problems();
    names_file_refused_ = !found.empty();
    std::string lines;
    for (const std::string& problem : found) lines += "qornisapi: " + problem + '\n';
    if (names_file_refused_ && names_file_path_.empty())
      lines += "qornisapi: every login fails until " + std::string(names_file_variable) + " names a names file\n";
    else if (names_file_refused_)
      lines += "qornisapi: names file " + names_file_path_ + " refused as a whole: every login fails until it is mended\n";
    else if (was_refused)
      lines += "qornisapi: names file " + names_file_path_ + " accepted again\n";
    std::fputs(lines.c_str(), stderr);
  }

 private:
  std::atomic<DatabaseContact> last_contact_{DatabaseContact::None};
  std::mutex states_lock_;  // guards states_
  std::map<std::string, std::string, std::less<>> states_;  // data source -> its fault, empty when answering

  std::mutex names_file_lock_;  // guards the names_file_ members
  bool names_file_watched_ = false;
  bool names_file_seen_ = false;    // a read was noted since the watch began
  bool names_file_refused_ = false;  // the last read found problems
  std::string names_file_path_;
  std::size_t names_file_fingerprint_ = 0;
};

SourceWatch& TheWatch() {
  static SourceWatch watch;
  return watch;
}

}  // namespace

void NoteAnswered(std::string_view data_source) { TheWatch().Note(data_source, {}); }

void NoteFailed(std::string_view data_source, const std::string& why) {
  if (why == login_refused_or_unreachable) return;  // nothing is known of the source either way
  TheWatch().Note(data_source, why == login_refused ? std::string() : why);
}

void NoteAnsweredStatement() noexcept { TheWatch().NoteContact(DatabaseContact::Answered); }

void NoteLostContact() noexcept { TheWatch().NoteContact(DatabaseContact::Failed); }

bool IsFailing(std::string_view entry) { return TheWatch().IsFailing(entry); }

bool AnyFailing() { return TheWatch().AnyFailing(); }

void StartWatchingNamesFile() { TheWatch().StartWatchingNamesFile(); }

void NoteNamesFile(std::string_view path, std::size_t fingerprint,
                   const std::function<std::vector<std::string>()>& problems) {
  TheWatch().NoteNamesFile(path, fingerprint, problems);
}

}  // namespace adodb::detail

namespace adodb {

DatabaseContact LastDatabaseContact() noexcept { return detail::TheWatch().LastContact(); }

}  // namespace adodb
