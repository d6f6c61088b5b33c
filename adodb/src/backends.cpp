// The table of backends: the one list of them.
#include "backends.h"

#include <stdexcept>

namespace adodb::detail {

std::span<const Backend* const> Backends() {
  // The array is static so that the returned span stays valid. Its order decides which row wins
  // when prefixes of two rows fit.
  static const Backend* const rows[] = {&SqliteBackend(), &OdbcBackend(), &PostgresBackend()};
  return rows;
}

const Backend& BackendFor(std::string_view location) {
  const Backend* rest = nullptr;
  for (const Backend* backend : Backends()) {
    for (std::string_view prefix : backend->prefixes) {
      if (location.substr(0, prefix.size()) == prefix) return *backend;
    }
    // Only remembered, not returned, because a later row's prefix still takes precedence.
    if (backend->takes_the_rest) rest = backend;
  }
  if (rest == nullptr) throw std::logic_error("no backend takes the locations no prefix names");
  return *rest;
}

const Backend& FileBackend() {
  for (const Backend* backend : Backends()) {
    // The first row with an open_file wins, so table order matters here too.
    if (backend->open_file != nullptr) return *backend;
  }
  throw std::logic_error("no backend opens catalogue files");
}

}  // namespace adodb::detail
