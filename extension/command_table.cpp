// The site map of the extension: the rows of the login and of every record
// kind, gathered from the kinds list. A linear scan is enough: 25 short rows,
// compared exactly, cost less than one database round trip.
#include "command_table.h"

#include <array>
#include <cstddef>

#include "operationen/anmeldung/befehle.h"
#include "operationen/personen/befehle.h"
#include "operationen/planeten/befehle.h"
#include "operationen/rassen/befehle.h"
#include "operationen/schiffe/befehle.h"

namespace qornisapi {
namespace {

// The kinds list: the login and each record kind, one line each.
constexpr std::span<const CommandRow> kKinds[] = {
    operationen::anmeldung::kCommands, operationen::personen::kCommands,
    operationen::planeten::kCommands,  operationen::rassen::kCommands,
    operationen::schiffe::kCommands,
};

// The methods in the order their rows stand in the table.
constexpr std::string_view kMethods[] = {"POST", "GET"};

constexpr std::size_t kRowCount = [] {
  std::size_t count = 0;
  for (const auto kind : kKinds) count += kind.size();
  return count;
}();

// The rows of every kind, method by method, kinds in list order.
constexpr std::array<CommandRow, kRowCount> kCommands = [] {
  std::array<CommandRow, kRowCount> rows{};
  std::size_t next = 0;
  for (const std::string_view method : kMethods) {
    for (const auto kind : kKinds) {
      for (const CommandRow& row : kind)
        if (row.method == method) rows[next++] = row;
    }
  }
  return rows;
}();

// Every row has a command (a row of another method would leave its place
// empty), and no two rows share a method and a command, so the first match is
// the only one. That every row has a handler is the unit test's to check: an
// instrumented build cannot compare a function's address at compile time.
constexpr bool WellFormed() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i].kommando.name.empty()) return false;
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].method == kCommands[j].method &&
          kCommands[i].kommando.name == kCommands[j].kommando.name)
        return false;
    }
  }
  return true;
}
static_assert(WellFormed(), "a kind's row uses another method, or repeats one");

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

operationen::Handler FindHandler(std::string_view method, std::string_view kommando) {
  for (const CommandRow& row : kCommands) {
    if (row.method == method && row.kommando.name == kommando) return row.handler;
  }
  return nullptr;
}

}  // namespace qornisapi
