// The extension's own command table, gathered from the kinds list, row for
// row against the site map: the same 25 commands with the same methods in
// the same order, each with a handler, and FindHandler finding each row's.
#include <gtest/gtest.h>

#include <cstddef>

#include "command_table.h"
#include "site_map.h"

namespace {

using qorn_test::SiteCommands;

TEST(CommandTableRows, AreTheSiteMapsCommandsInItsOrder) {
  const auto table = qornisapi::CommandTable();
  ASSERT_EQ(table.size(), SiteCommands().size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].method, SiteCommands()[i].method) << "row " << i;
    EXPECT_EQ(table[i].kommando.name, SiteCommands()[i].kommando) << "row " << i;
    EXPECT_NE(table[i].handler, nullptr) << "row " << i;
    EXPECT_EQ(qornisapi::FindHandler(table[i].method, table[i].kommando.name), table[i].handler)
        << "row " << i;
  }
}

TEST(CommandTableRows, FindNothingForAnotherMethodOrLetterCase) {
  EXPECT_EQ(qornisapi::FindHandler("GET", "PersonSuchen"), nullptr);
  EXPECT_EQ(qornisapi::FindHandler("post", "PersonSuchen"), nullptr);
  EXPECT_EQ(qornisapi::FindHandler("POST", "personsuchen"), nullptr);
  EXPECT_EQ(qornisapi::FindHandler("POST", ""), nullptr);
}

}  // namespace
