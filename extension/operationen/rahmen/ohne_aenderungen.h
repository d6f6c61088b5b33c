// The data sources whose catalogue keeps no change history (aenderungen.h),
// so that the error stream says so once per data source, not once per save.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace operationen {

// The data sources whose catalogue was found to keep no history, each said
// once on the error stream: "qornisapi: data source "NAME" keeps no change
// history (no table aenderungen): its saves are not recorded". At most one
// entry per names-file entry, as connections open only to those. The Site
// holds the one of the process; thread-safe.
class HistoryNotices {
 public:
  // DATA_SOURCE: the names-file entry's name (Windows-1252).
  void NoteWithoutHistory(std::string_view data_source);

 private:
  std::mutex lock_;  // guards told_
  std::set<std::string, std::less<>> told_;
};

}  // namespace operationen
