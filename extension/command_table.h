// The command table: which handler a request method and a Kommando value select.
#pragma once

#include <string_view>

#include "operationen/rahmen/handler.h"
#include "operationen/rahmen/wortschatz.h"

namespace qornisapi {

// One row of the command table.
struct CommandRow {
  std::string_view method;        // compared exactly
  operationen::Command kommando;  // compared exactly, letter case counts
  operationen::Handler handler;
};

// The handler of the first row whose method and command equal these exactly; null when none.
operationen::Handler FindHandler(std::string_view method, std::string_view kommando);

}  // namespace qornisapi
