// SimpleSelect: finds, in the text of a SELECT, the one table it reads and the places where the
// record-store layer adds what it needs to write a row back: hidden key columns after the select
// list, a lock clause at the end or a table hint after the table. Only a plain single-table
// SELECT qualifies; joins, unions, grouping, DISTINCT and aggregates do not, since adding a key
// column to them would change their rows. It also names the columns of any SELECT's result.
// A plain function of its argument: safe from any thread.
#ifndef KAVRO_STORES_SIMPLE_SELECT_H_
#define KAVRO_STORES_SIMPLE_SELECT_H_

#include <optional>
#include <string>
#include <vector>

namespace stores {

struct SimpleSelect {
  std::string schema;  // empty when not given
  std::string table;   // without quotes
  bool table_quoted = false;
  size_t from_pos = 0;           // where the FROM keyword starts
  size_t table_end = 0;          // just after the table name and its alias
  size_t statement_end = 0;      // just after the last token (trailing blanks and ";" excluded)
  bool has_lock_clause = false;  // already ends in FOR UPDATE / FOR SHARE
};

std::optional<SimpleSelect> AnalyzeSelect(const std::string& sql);

// The names a SELECT's result gives the items of its select list, in order: the alias where one
// is given ("b AS c": c), the column without its table ("t.a": a), otherwise the item's own text
// ("*", "count(*)"). Empty when `sql` is no SELECT. Any SELECT will do, joins and all.
std::vector<std::string> SelectListNames(const std::string& sql);

}  // namespace stores

#endif  // KAVRO_STORES_SIMPLE_SELECT_H_
