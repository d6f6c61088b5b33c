// The last known state of each data source and the line written when it
// changes. Data sources are the few names of the names file, so the table
// stays small.
#include "source_watch.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "adodb/adodb.h"
#include "backends.h"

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

 private:
  std::atomic<DatabaseContact> last_contact_{DatabaseContact::None};
  std::mutex states_lock_;  // guards states_
  std::map<std::string, std::string, std::less<>> states_;  // data source -> its fault, empty when answering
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

}  // namespace adodb::detail

namespace adodb {

DatabaseContact LastDatabaseContact() noexcept { return detail::TheWatch().LastContact(); }

}  // namespace adodb
