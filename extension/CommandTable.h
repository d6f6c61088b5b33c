// The command table: which handler a request method and a Kommando value select.
#pragma once

#include <span>
#include <string_view>

#include "operationen/handler.h"

namespace qornisapi {

struct Command {
  std::string_view method;   // compared exactly
  std::string_view kommando; // compared exactly, letter case counts
  operationen::Handler handler;
};

// The rows in the order they are tested.
std::span<const Command> CommandTable();

// The handler of the first row whose method and command equal these exactly; null when none.
operationen::Handler FindHandler(std::string_view method, std::string_view kommando);

}  // namespace qornisapi
