// Whether each data source answered when a connection to it was last opened,
// so that the host's error stream says once when a data source stops
// answering and once when it answers again, not once per request. Data
// sources are known by their names-file entry (Location::name), never by the
// typed spelling, so the table holds at most the file's entries; the lines
// name the entry and the kind of fault, never a user, a password or a location.
// One per adodb::Client.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "adodb/adodb.h"

namespace adodb::detail {

class SourceWatch {
 public:
  // A connection to DATA_SOURCE opened.
  void NoteAnswered(std::string_view data_source) { Note(data_source, {}); }

  // Opening a connection to DATA_SOURCE failed with WHY (a message of
  // adodb::Error, which carries no secret). A refused login means the source
  // answers; a failure that may be either (login_refused_or_unreachable)
  // changes nothing; every other fault means it does not.
  void NoteFailed(std::string_view data_source, const std::string& why);

  // For the last contact alone (no line on the error stream, which speaks of
  // new connections only): a statement ran; a statement failed and left its
  // connection unusable. Cheap enough for every statement: the shared state is
  // written only when it changes.
  void NoteAnsweredStatement() noexcept { NoteContact(DatabaseContact::Answered); }
  void NoteLostContact() noexcept { NoteContact(DatabaseContact::Failed); }
  DatabaseContact LastContact() const noexcept {
    return last_contact_.load(std::memory_order_relaxed);
  }

  // Whether the last connection opened to the names-file entry ENTRY (its name
  // as the file spells it, Location::name) failed, for the health probe
  // (Client::ProbeFailedDataSources).
  bool IsFailing(std::string_view entry);
  // Whether any data source's last connection failed to open.
  bool AnyFailing();

  // The names file, watched like the data sources so that the error stream
  // names a bad file once per change, not once per login: at load, and then at
  // the first read after each change. Until StartWatchingNamesFile (the
  // extension calls it at load) nothing is written, so the admin command, which
  // names a bad line itself, reads the file without these lines.
  void StartWatchingNamesFile();
  // A read of the file at PATH found it as FINGERPRINT tells (its text, or why
  // it could not be read). When that is new, PROBLEMS gives its problems as
  // "PATH:LINE: what is wrong", each written as one line, then a line saying
  // that the whole file is refused; a file that was refused and has none now
  // gets one line saying it is accepted again.
  void NoteNamesFile(std::string_view path, std::size_t fingerprint,
                     const std::function<std::vector<std::string>()>& problems);

 private:
  // FAULT empty: the source answers.
  void Note(std::string_view data_source, const std::string& fault);
  void NoteContact(DatabaseContact contact) noexcept {
    if (last_contact_.load(std::memory_order_relaxed) != contact)
      last_contact_.store(contact, std::memory_order_relaxed);
  }

  std::atomic<DatabaseContact> last_contact_{DatabaseContact::None};
  std::mutex states_lock_;  // guards states_
  std::map<std::string, std::string, std::less<>>
      states_;  // data source -> its fault, empty when answering

  std::mutex names_file_lock_;  // guards the names_file_ members
  bool names_file_watched_ = false;
  bool names_file_seen_ = false;     // a read was noted since the watch began
  bool names_file_refused_ = false;  // the last read found problems
  std::string names_file_path_;
  std::size_t names_file_fingerprint_ = 0;
};

}  // namespace adodb::detail
