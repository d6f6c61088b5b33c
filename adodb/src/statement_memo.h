// What a connection keeps of each statement text it ran (the SQLite backend
// its prepared statement, a server backend the text adapted to its dialect),
// so that a page's repeated texts cost their preparation once. One memo for
// every backend, with one rule: when it is full, the text used least recently
// makes room (and a backend that keeps something on the server for it, such
// as a named prepared statement, hears of it to release that).
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "string_view_hash.h"

namespace adodb::detail {

// Texts kept per connection: more than the few dozen the site's handlers use,
// so they all stay; a caller with more (qornadmin, a test) prepares the rest anew.
inline constexpr std::size_t statements_kept = 64;

template <typename Kept>
class StatementMemo {
 public:
  // What is kept for TEXT, made by MAKE(text) when nothing is; MAKE may
  // throw, and then nothing is kept. The reference holds until the next call.
  template <typename Make>
  Kept& Find(std::string_view text, Make&& make) {
    return Find(text, std::forward<Make>(make), [](Kept&) noexcept {});
  }

  // The same; EVICTED(kept) hears of the entry that makes room, just before
  // it is dropped.
  template <typename Make, typename Evicted>
  Kept& Find(std::string_view text, Make&& make, Evicted&& evicted) {
    if (auto found = index_.find(text); found != index_.end()) {
      entries_.splice(entries_.begin(), entries_, found->second);
      return found->second->kept;
    }
    Kept made = make(text);
    if (entries_.size() >= statements_kept) {
      evicted(entries_.back().kept);
      index_.erase(entries_.back().text);
      entries_.pop_back();
    }
    entries_.push_front(Entry{std::string(text), std::move(made)});
    index_.emplace(entries_.front().text, entries_.begin());
    return entries_.front().kept;
  }

  // What is kept for TEXT, or null; does not count as a use.
  Kept* Peek(std::string_view text) {
    const auto found = index_.find(text);
    return found == index_.end() ? nullptr : &found->second->kept;
  }

 private:
  struct Entry {
    std::string text;
    Kept kept;
  };
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator, StringViewHash,
                     std::equal_to<>>
      index_;
};

}  // namespace adodb::detail
