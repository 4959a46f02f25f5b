/*
 * Holds what differs between databases in the SQL and parameters sent to them, as one constant
 * table per kind. DialectForDbms picks the table from the name the database reports, and
 * SelectFirstRow and UpdateReturning build statements from its pieces without knowing which
 * database it is. An empty piece adds nothing to a statement or marks a feature as unavailable.
 */
#include "stores/dialect.h"

#include "base/text.h"

namespace stores {

namespace {

// An UPDATE gives a PostgreSQL row a new ctid, so the old one stops finding it; RETURNING ctid
// hands back the new one. LOCALTIMESTAMP stands still within a transaction.
const Dialect kPostgres{.name = "postgres",
                        .current_timestamp_sql = "LOCALTIMESTAMP(3)",
                        .lock = LockStyle::kForUpdate,
                        .row_identity = "ctid",
                        .row_identity_condition = "ctid = CAST(? AS tid)",
                        .row_identity_returning = " RETURNING ctid",
                        .datetime_param = DateTimeParam::kTimestamp,
                        .folds_to_lower = true,
                        .keeps_keys = true,
                        .first_row_top = "",
                        .first_row_limit = " LIMIT 1",
                        .update_returning = " RETURNING "};
// The SQLite driver takes any UPDATE for a statement without rows, whatever it returns.
const Dialect kSqlite{.name = "sqlite",
                      .current_timestamp_sql = "datetime('now','localtime')",
                      .lock = LockStyle::kNone,
                      .row_identity = "rowid",
                      .row_identity_condition = "rowid = ?",
                      .row_identity_returning = "",
                      .datetime_param = DateTimeParam::kText,
                      .folds_to_lower = false,
                      .keeps_keys = false,
                      .first_row_top = "",
                      .first_row_limit = " LIMIT 1",
                      .update_returning = ""};
// SQL Server has no row identity that a statement can use: its tables need a primary key to be
// written through a row set.
const Dialect kSqlServer{.name = "sqlserver",
                         .current_timestamp_sql = "GETDATE()",
                         .lock = LockStyle::kTableHint,
                         .row_identity = "",
                         .row_identity_condition = "",
                         .row_identity_returning = "",
                         .datetime_param = DateTimeParam::kTimestamp,
                         .folds_to_lower = false,
                         .keeps_keys = true,
                         .first_row_top = "TOP 1 ",
                         .first_row_limit = "",
                         .update_returning = ""};
// Used for a name that matches no entry: no row locks, no row identity and nothing returned from
// an update. SelectFirstRow still writes LIMIT 1, which the database has to accept.
const Dialect kGeneric{.name = "generic",
                       .current_timestamp_sql = "CURRENT_TIMESTAMP",
                       .lock = LockStyle::kNone,
                       .row_identity = "",
                       .row_identity_condition = "",
                       .row_identity_returning = "",
                       .datetime_param = DateTimeParam::kTimestamp,
                       .folds_to_lower = false,
                       .keeps_keys = false,
                       .first_row_top = "",
                       .first_row_limit = " LIMIT 1",
                       .update_returning = ""};

struct Entry {
  const char* dbms_name_prefix;
  const Dialect* dialect;
};
const Entry kDialects[] = {
    {"PostgreSQL", &kPostgres},
    {"SQLite", &kSqlite},
    {"Microsoft SQL Server", &kSqlServer},
};

}  // namespace

// The row limit goes in one of two places: "SELECT TOP 1 a FROM t" for SQL Server, "SELECT a FROM
// t LIMIT 1" for the others. `rest` is the table with any conditions and order; it must not bring
// a limit of its own, as the dialect's follows it.
std::string SelectFirstRow(const Dialect& dialect, std::string_view columns,
                           std::string_view rest) {
  std::string sql = "SELECT ";
  sql += dialect.first_row_top;
  sql += columns;
  sql += " FROM ";
  sql += rest;
  sql += dialect.first_row_limit;
  return sql;
}

// Builds one statement that changes rows and returns a column of them, as in "UPDATE t SET n = n +
// 1 WHERE id = ? RETURNING n". The result is empty for a dialect without such a clause, so the
// caller must test for that before running it.
std::string UpdateReturning(const Dialect& dialect, std::string_view table,
                            std::string_view changes, std::string_view condition,
                            std::string_view column) {
  if (*dialect.update_returning == '\0') return "";
  std::string sql = "UPDATE ";
  sql += table;
  sql += " SET ";
  sql += changes;
  sql += " WHERE ";
  sql += condition;
  sql += dialect.update_returning;
  sql += column;
  return sql;
}

// Case is ignored and a prefix is enough, so a name that goes on after "PostgreSQL" still matches.
// The result refers to a constant that lasts as long as the process.
const Dialect& DialectForDbms(const std::string& dbms_name) {
  for (const Entry& entry : kDialects) {
    if (base::StartsWithNoCase(dbms_name, entry.dbms_name_prefix)) return *entry.dialect;
  }
  return kGeneric;
}

}  // namespace stores
