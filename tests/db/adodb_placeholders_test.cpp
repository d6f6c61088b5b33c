// Numbering '?' placeholders for PostgreSQL: plain SQL, and every place where
// a '?' is text rather than a placeholder.
#include <gtest/gtest.h>

#include "placeholders.h"

namespace adodb::detail {
namespace {

TEST(Placeholders, NumbersOnlyThoseInPlainSql) {
  struct Case {
    const char* in;
    const char* out;
    std::size_t count;
  };
  const Case cases[] = {
      {"select 1", "select 1", 0},
      {"select * from t where a = ? and b = ?", "select * from t where a = $1 and b = $2", 2},
      {"insert into t values (?,?,?)", "insert into t values ($1,$2,$3)", 3},
      {"where name like '%' || ? || '%'", "where name like '%' || $1 || '%'", 1},
      {"select '?' , ?", "select '?' , $1", 1},
      {"select 'it''s ?', ?", "select 'it''s ?', $1", 1},
      {"select \"odd?name\" from t where x = ?", "select \"odd?name\" from t where x = $1", 1},
      {"select \"a\"\"?\" , ?", "select \"a\"\"?\" , $1", 1},
      {"select E'\\'?', ?", "select E'\\'?', $1", 1},
      {"select e'\\\\', ?", "select e'\\\\', $1", 1},
      {"select 'a\\', ?", "select 'a\\', $1", 1},  // backslash is plain in a standard string
      {"select ? -- why?\n, ?", "select $1 -- why?\n, $2", 2},
      {"select ? -- to the end?", "select $1 -- to the end?", 1},
      {"select /* ? /* nested ? */ still ? */ ?", "select /* ? /* nested ? */ still ? */ $1", 1},
      {"select $$ ? $$, ?", "select $$ ? $$, $1", 1},
      {"select $tag$ it's ? $tag$, ?", "select $tag$ it's ? $tag$, $1", 1},
      {"select ?, $1", "select $1, $1", 1},  // a $n already there is left alone
      {"select 'unclosed ?", "select 'unclosed ?", 0},
      {"select /* unclosed ?", "select /* unclosed ?", 0},
      {"select a-?", "select a-$1", 1},
      {"select a/?", "select a/$1", 1},
      {"??", "$1$2", 2},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const NumberedStatement n = NumberPlaceholders(c.in);
    EXPECT_EQ(n.text, c.out) << c.in;
    EXPECT_EQ(n.placeholders, c.count) << c.in;
  }
}

}  // namespace
}  // namespace adodb::detail
