// RowLocation: how a row set that may be written finds its rows again, decided once as it opens,
// from the dialect, the SELECT, the lock kind and what is known of the table: the statement that
// reads the rows (with what it selects alongside them, hidden, and the lock it takes) and the way
// Update names a row.
//
// Where the database has a row identity, it is selected alongside: rows held locked until Update
// keep it meanwhile, even where it moves with a change (PostgreSQL's ctid), and where it stays
// with the row for good (SQLite's rowid) it always serves. Only rows that are not held, on a
// database whose identity moves or that has none, need the table's primary key, the better name
// for a row others may change: the key columns are then selected alongside where there is no row
// identity, and a table without a key is written through the driver's cursor instead, which
// finds the row again and tells one changed meanwhile (a prepared statement and its removal on
// the server for every row set, so it is the last resort).
//
// Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_STORES_ROW_LOCATION_H_
#define KAVRO_STORES_ROW_LOCATION_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "stores/dialect.h"
#include "stores/row_set.h"
#include "stores/simple_select.h"

namespace stores {

enum class WriteStrategy {
  kNone,           // the rows cannot be written; RowLocation::why_not says why
  kByIdentity,     // by the row identity, the one hidden column
  kByKey,          // by the primary key, whose columns are the hidden ones
  kThroughCursor,  // a positioned update through the cursor the rows were read with
};

struct RowLocation {
  std::string sql;  // the statement that reads the rows
  WriteStrategy write = WriteStrategy::kNone;
  std::string table;                     // as an UPDATE names it: [schema.]table, quoted as read
  size_t hidden = 0;                     // columns selected after the visible ones
  std::vector<std::string> key_columns;  // kByKey: the key, in the order of the hidden columns
  bool holds_rows = false;               // the statement locks what it reads, until written
  std::string why_not;                   // kNone: for a message ("the table t has no ...")
};

// Whether LocateRows must be told the table's primary key: only for the rows of one table, read
// for writing, that will not be held while the row identity moves with a change (or that the
// database gives no identity at all). The catalogue call costs more than the query.
bool NeedsPrimaryKey(const Dialect& dialect, const std::optional<SimpleSelect>& select,
                     LockKind lock);

// `select` is AnalyzeSelect(sql); `primary_key` is the table's key where NeedsPrimaryKey says so
// (empty: the table has none), nullopt otherwise; `cursor_writes` tells whether the driver can
// write a row through its cursor, and matters only for a table without a key.
RowLocation LocateRows(const Dialect& dialect, const std::string& sql,
                       const std::optional<SimpleSelect>& select, LockKind lock,
                       const std::optional<std::vector<std::string>>& primary_key,
                       bool cursor_writes);

// `name` quoted as an SQL identifier: in double quotes, each one inside doubled.
std::string QuoteName(const std::string& name);

}  // namespace stores

#endif  // KAVRO_STORES_ROW_LOCATION_H_
