// The command table: which handler a request method and a Kommando value select.
#pragma once

#include <span>
#include <string_view>

#include "operationen/rahmen/handler.h"

namespace qornisapi {

using operationen::CommandRow;

// Every row, POST rows first, then GET rows, each in the order of the kinds list.
std::span<const CommandRow> CommandTable();

// The handler of the first row whose method and command equal these exactly; null when none.
operationen::Handler FindHandler(std::string_view method, std::string_view kommando);

}  // namespace qornisapi
