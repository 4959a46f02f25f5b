// Dialect: what differs between the SQL databases behind the record-store layer, chosen from the
// name the driver reports for its database (SQL_DBMS_NAME): the server's current local time, how
// rows read for writing are held, the database's own row identity, how date-times travel as
// parameters, how a query asks for its first row only, and whether a change gives back what it
// changed. The dialects are constants: share them freely between threads.
#ifndef KAVRO_STORES_DIALECT_H_
#define KAVRO_STORES_DIALECT_H_

#include <string>
#include <string_view>

namespace stores {

// How a pessimistic row set holds its rows until it writes them.
enum class LockStyle {
  kNone,       // nothing is held (SQLite: one writer at a time anyway, and rows are re-found)
  kForUpdate,  // "... FOR UPDATE" inside a transaction (PostgreSQL)
  kTableHint,  // "FROM t WITH (UPDLOCK, ROWLOCK)" inside a transaction (SQL Server)
};

// How a date-time parameter is bound.
enum class DateTimeParam {
  kTimestamp,  // SQL_TYPE_TIMESTAMP
  kText,       // "YYYY-MM-DD HH:MM:SS[.fff]" text, the form the database stores and compares
};

class Dialect {
 public:
  const char* name;                   // "postgres", "sqlite", "sqlserver", "generic"
  const char* current_timestamp_sql;  // the server's current local date-time
  LockStyle lock;
  // The row identity for tables without a primary key: the expression selected alongside, the
  // condition that finds the row again (one `?`), and what an UPDATE appends to learn the row's
  // new identity ("" when it does not change). Empty when the database has none.
  const char* row_identity;
  const char* row_identity_condition;
  const char* row_identity_returning;
  DateTimeParam datetime_param;
  bool folds_to_lower;  // unquoted identifiers are folded to lower case
  // A table's primary key, once looked up, is kept for the life of the process: on a server the
  // catalogue call costs round trips. Not for SQLite: its lookup costs nothing, and a relative
  // file name reaches another database in another working folder.
  bool keeps_keys;
  // How a SELECT asks for its first row only: "TOP 1 " after SELECT, or " LIMIT 1" at the end.
  const char* first_row_top;
  const char* first_row_limit;
  // What an UPDATE appends to give back a column of the rows it changed (" RETURNING "); empty
  // where the database or its driver cannot. Not SQL Server's OUTPUT: a table with a trigger
  // refuses it.
  const char* update_returning;
};

// The dialect for a driver's SQL_DBMS_NAME; a generic one for a database not known here.
const Dialect& DialectForDbms(const std::string& dbms_name);

// "SELECT <columns> FROM <rest>" limited to its first row, in the dialect's own words; `rest`
// holds the table, the condition and the order.
std::string SelectFirstRow(const Dialect& dialect, std::string_view columns, std::string_view rest);

// "UPDATE <table> SET <changes> WHERE <condition>" that also gives back `column` of every row it
// changes, as the rows of its result, in the dialect's own words; empty where the database
// cannot (the caller then reads the rows again itself).
std::string UpdateReturning(const Dialect& dialect, std::string_view table,
                            std::string_view changes, std::string_view condition,
                            std::string_view column);

}  // namespace stores

#endif  // KAVRO_STORES_DIALECT_H_
