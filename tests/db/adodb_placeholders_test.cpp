// How the backends adapt a statement text: numbering '?' placeholders for
// PostgreSQL, LIKE without an escape character, NULLs sorted last; in plain
// SQL only, never in literals, quoted identifiers or comments.
#include <gtest/gtest.h>

#include "placeholders.h"
#include "statement_dialect.h"

namespace adodb::detail {
namespace {

// Tables of input and expected text are run through three rewriters: NumberPlaceholders,
// LikeWithoutEscape and OrderWithNullsLast. They work on text alone, so no connection is opened
// and a row may be a mere fragment such as "where a LIKE ?". NumberPlaceholders also reports how
// many markers it replaced; the other two leave '?' as it stands. Rows whose output equals their
// input pin what has to pass through untouched.
TEST(Placeholders, NumbersOnlyThoseInPlainSql) {
  struct Case {
    const char* in;
    const char* out;
    // Counts the '?' replaced, not the $n in the result: "select ?, $1" becomes "select $1, $1"
    // with a count of 1.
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

struct Adapted {
  const char* in;
  const char* out;
};

// PostgreSQL takes the backslash as LIKE's escape character by default; an empty ESCAPE turns that
// off, so 'x\%' matches an x, a real backslash and then anything.
TEST(StatementDialect, GivesEveryLikePatternNoEscapeCharacter) {
  // The suffix must follow the complete pattern, so it lands after lower(?) or the last ||
  // operand, but before "and", "or", "order by", a comma or a closing parenthesis. Where the
  // pattern is a subquery, the inner LIKE gets its suffix inside the parentheses and the outer one
  // behind them.
  const Adapted cases[] = {
      {"select * from t where a like ? order by a",
       "select * from t where a like ? ESCAPE '' order by a"},
      {"where a LIKE ?", "where a LIKE ? ESCAPE ''"},
      {"where a NOT LIKE ? and b = 1", "where a NOT LIKE ? ESCAPE '' and b = 1"},
      {"where a like 'x\\%' or b like ?", "where a like 'x\\%' ESCAPE '' or b like ? ESCAPE ''"},
      {"where a like '%' || ? || '%'", "where a like '%' || ? || '%' ESCAPE ''"},
      {"where (a like ?) = true", "where (a like ? ESCAPE '') = true"},
      {"where a like lower(?)", "where a like lower(?) ESCAPE ''"},
      {"where a like (select p from q where r like ?)",
       "where a like (select p from q where r like ? ESCAPE '') ESCAPE ''"},
      {"select a like ?, b from t", "select a like ? ESCAPE '', b from t"},
      {"where a like ? escape '!'", "where a like ? escape '!'"},  // the statement chose its own
      {"where a ilike ?", "where a ilike ? ESCAPE ''"},
      {"where a like ?\n-- like ?\n", "where a like ? ESCAPE ''\n-- like ?\n"},
      {"select 'a like b', \"like\" from t", "select 'a like b', \"like\" from t"},
      {"select /* like ? */ unlike, likely from t", "select /* like ? */ unlike, likely from t"},
      {"where a like", "where a like"},
  };
  for (const Adapted& c : cases) EXPECT_EQ(LikeWithoutEscape(c.in), c.out) << c.in;
}

TEST(StatementDialect, SortsNullsLastAscendingAndFirstDescending) {
  // The suffix belongs to a single sort key, so "a, b" receives two, and "limit" or a closing
  // parenthesis ends the list. A key marked desc gets "nulls first", which treats NULL as larger
  // than other values; a key that already states its NULLS order keeps it.
  const Adapted cases[] = {
      {"select * from t order by a", "select * from t order by a nulls last"},
      {"select * from t order by a, b", "select * from t order by a nulls last, b nulls last"},
      {"order by t.a asc, t.b desc", "order by t.a asc nulls last, t.b desc nulls first"},
      {"ORDER BY a NULLS FIRST, b", "ORDER BY a NULLS FIRST, b nulls last"},
      {"order by lower(a), b limit 3", "order by lower(a) nulls last, b nulls last limit 3"},
      {"select (select x from u order by y limit 1) from t order by a",
       "select (select x from u order by y nulls last limit 1) from t order by a nulls last"},
      {"select 'order by a' from t", "select 'order by a' from t"},
      {"select a from t -- order by a", "select a from t -- order by a"},
      {"select a from t order by a\n", "select a from t order by a nulls last\n"},
      {"select a from t", "select a from t"},
  };
  for (const Adapted& c : cases) EXPECT_EQ(OrderWithNullsLast(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace adodb::detail
