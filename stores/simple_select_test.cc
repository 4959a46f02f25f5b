/*
 * Checks the SELECT analysis on plain strings, with no database behind it. Positions returned by
 * AnalyzeSelect are turned back into substrings of the same text, so the expected values read as
 * SQL rather than offsets. SelectListNames is tested apart, since it also answers for the joins
 * and grouped statements that AnalyzeSelect refuses.
 */
#include "stores/simple_select.h"

#include <gtest/gtest.h>

namespace stores {
namespace {

TEST(SimpleSelect, FindsTheTableAndThePlaces) {
  // The blanks on both sides of the semicolon make statement_end skip all three characters and
  // land just after "id".
  const std::string sql = "select * from serv where servername=? order by id ; ";
  const std::optional<SimpleSelect> s = AnalyzeSelect(sql);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->table, "serv");
  EXPECT_EQ(sql.substr(s->from_pos, 4), "from");
  EXPECT_EQ(sql.substr(0, s->table_end), "select * from serv");
  EXPECT_EQ(sql.substr(0, s->statement_end), "select * from serv where servername=? order by id");
  EXPECT_FALSE(s->has_lock_clause);
}

TEST(SimpleSelect, SchemaQuotesAliasAndLock) {
  // The literal holds a FROM and a comma, which would look like a second table if quoted text were
  // read as SQL.
  std::optional<SimpleSelect> s =
      AnalyzeSelect("SELECT a FROM public.\"User Main\" AS u WHERE x='FROM y, z'");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->schema, "public");
  EXPECT_EQ(s->table, "User Main");
  EXPECT_TRUE(s->table_quoted);
  s = AnalyzeSelect("SELECT money1 FROM ziliao WHERE id=? FOR UPDATE");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->has_lock_clause);
  s = AnalyzeSelect("SELECT (SELECT 1) AS one, name1 FROM online");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->table, "online");
}

TEST(SimpleSelect, RefusesWhatAKeyColumnWouldChange) {
  const char* const refused[] = {
      "SELECT DISTINCT servername FROM serv",
      "SELECT count(*) FROM serv",
      "SELECT max(id) FROM log",
      "SELECT servername FROM serv GROUP BY servername",
      "SELECT * FROM serv, addr",
      "SELECT * FROM serv JOIN addr ON addr.href_id = serv.id",
      "SELECT * FROM serv UNION SELECT * FROM serv",
      "SELECT 1",
      "UPDATE serv SET times = NULL",
      "SELECT * FROM serv; DELETE FROM serv",
      "SELECT * FROM 'unterminated",
  };
  for (const char* sql : refused) EXPECT_FALSE(AnalyzeSelect(sql)) << sql;
}

TEST(SimpleSelect, NamesTheColumnsOfAnySelectList) {
  struct Case {
    const char* sql;
    std::vector<std::string> names;
  };
  // A comma inside quotes or parentheses must not split an item, so coalesce(a, 'x, y') AS v gives
  // the single name v; an unterminated literal gives no names.
  const Case cases[] = {
      {"SELECT servname, servdizhi FROM realserv", {"servname", "servdizhi"}},
      {"select servname,servdizhi from realserv where selectnum=?", {"servname", "servdizhi"}},
      {"SELECT r.servname, \"Odd, Name\" FROM realserv r", {"servname", "Odd, Name"}},
      {"SELECT coalesce(a, 'x, y') AS v, b AS \"W\", count(*) FROM t GROUP BY a",
       {"v", "W", "count(*)"}},
      {"SELECT (SELECT max(id) FROM t) AS top, 1 FROM u JOIN t ON t.id = u.id", {"top", "1"}},
      {"SELECT *\nFROM t;", {"*"}},
      {"SELECT 1 AS one;", {"one"}},
      {"UPDATE t SET a = 1", {}},
      {"SELECT 'unterminated FROM t", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(SelectListNames(c.sql), c.names);
  }
}

}  // namespace
}  // namespace stores
