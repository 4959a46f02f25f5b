// The ODBC plumbing of the record-store layer: the one environment handle of the process, the
// setting of whole-number attributes, values bound where the driver reads them, a statement
// handle that binds values as parameters and reads its rows into values, and the turning of a
// driver's diagnostics into an Error that carries no secret. A call succeeded where ODBC's own
// SQL_SUCCEEDED says so (with or without a warning).
// Thread rule: Environment() is safe from any thread; a Statement belongs to the thread that holds
// its connection.
#ifndef KAVRO_STORES_ODBC_H_
#define KAVRO_STORES_ODBC_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/value.h"
#include "stores/connection_state.h"
#include "stores/dialect.h"
#include "stores/odbc_api.h"
#include "stores/statement_watch.h"

namespace stores::odbc {

// The number of a driver failure that brings no native error code of its own.
constexpr long kDriverFailure = -2147467259;

// The process's ODBC 3 environment, made on first use and kept for the life of the process.
SQLHENV Environment();

// Sets a whole-number attribute of a connection or of a statement. A driver that takes another
// value than the one asked for says so (01S02) and succeeds.
SQLRETURN SetConnectionAttribute(SQLHDBC dbc, SQLINTEGER attribute, SQLULEN value);
SQLRETURN SetStatementAttribute(SQLHSTMT statement, SQLINTEGER attribute, SQLULEN value);

// Throws an Error made from the diagnostic records of `handle`: the number is the first native
// error code (kDriverFailure when there is none), the description `what`, then "[SQLSTATE]
// message" of each record, with the secrets blotted out (WithoutSecrets).
base::Error DiagnosticsError(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what,
                             const std::vector<std::string>& secrets);
[[noreturn]] void ThrowDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle,
                                   const std::string& what,
                                   const std::vector<std::string>& secrets);

// The first SQLSTATE of a handle's diagnostics ("" when there is none).
std::string FirstSqlState(SQLSMALLINT handle_type, SQLHANDLE handle);

// True when one of a handle's diagnostic records says that the connection to the server is gone
// (connection_loss.h).
bool IsConnectionLoss(SQLSMALLINT handle_type, SQLHANDLE handle);

// A date-time serial as ODBC's timestamp structure, to the millisecond.
SQL_TIMESTAMP_STRUCT TimestampOf(double serial);

// A value where the driver reads it from: a parameter of a statement, or a column that a
// positioned update writes. Bound by address: it must stay where it is until the statement has
// run.
struct BoundValue {
  BoundValue(const base::Value& value, DateTimeParam datetimes);

  SQLPOINTER data();
  // The length of the buffer data() points to: a text's own, nothing for a fixed-size one.
  SQLLEN buffer_length() const;

  SQLSMALLINT c_type;  // kTextCType for a text (odbc_calls.h)
  // What the value is declared as, when it is a parameter.
  SQLSMALLINT sql_type;
  SQLULEN column_size = 1;
  SQLSMALLINT digits = 0;
  std::string text;  // in the driver's text form (odbc_calls.h)
  int16_t small = 0;
  int32_t whole = 0;
  double number = 0;
  SQL_TIMESTAMP_STRUCT stamp{};
  SQLLEN indicator = 0;  // the text's length in bytes, or SQL_NULL_DATA
};

struct Column {
  std::string name;       // as the row set names it
  std::string base_name;  // the table's own column name, where the driver knows it
  SQLSMALLINT type = 0;   // SQL data type
};

// One statement handle on a connection, freed with the object.
class Statement {
 public:
  Statement(SQLHDBC dbc, const std::vector<std::string>& secrets);
  // The same on a connection, whose kept handle it takes and gives back when done (closed and
  // unbound). The connection must outlive the statement. Every call that waits on the server
  // waits at most the connection's timeout; the first statement on a connection taken from the
  // pool that finds it dead runs again on a fresh connection (connection.h).
  explicit Statement(ConnectionState& connection);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  SQLHSTMT handle() const { return stmt_; }

  // Prepares and runs `sql` with `params` bound in order. Throws Error on failure.
  void Execute(const std::string& sql, const std::vector<base::Value>& params,
               DateTimeParam datetimes);
  // The same, false on failure with the diagnostics left on the handle (see Fail).
  bool TryExecute(const std::string& sql, const std::vector<base::Value>& params,
                  DateTimeParam datetimes);
  // Runs a catalogue function (SQLPrimaryKeys, ...) on the handle, watched like a statement, and
  // run once more on a fresh connection like a statement (TryExecute).
  template <typename F>
  SQLRETURN Call(F&& function) {
    const bool may_retry = owner_ != nullptr && owner_->StartStatement();
    SQLRETURN rc = CallOnce(function);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && may_retry && MoveToFreshLink()) {
      rc = CallOnce(function);
    }
    return rc;
  }
  // Rows changed by the statement just run (0 when the driver does not know).
  long RowsChanged();

  // The result's columns; empty for a statement without rows.
  std::vector<Column> Columns();
  // The same, with each column's base_name left empty unless asked for (asking may make the
  // driver read the catalogue).
  std::vector<Column> Columns(bool with_base_names);
  // Moves to the next row; false at the end.
  bool Fetch();
  // The current row's value of column `index` (0-based), by the column's SQL type.
  base::Value Get(size_t index, SQLSMALLINT type);

  [[noreturn]] void Fail(const std::string& what) const;
  // After a failure: the connection is gone (lost, or given up for not answering in time), so
  // that nothing else should be tried on it.
  bool ConnectionLost() const;
  // After a failure: the statement ran out of time, ended by the watch, the driver or the
  // server (SQLSTATE 57014, HYT00, HYT01); the connection may still be usable.
  bool RanOutOfTime() const;
  // After a failure: the server refused to run a statement kept prepared from an earlier run,
  // its table having changed the columns it returns since; prepared afresh, it may run again.
  bool KeptPlanRefused() const { return kept_plan_refused_; }

 private:
  // Watches one call for the connection's timeout (statement_watch.h), and records whether the
  // time ran out, for Fail.
  class Watch {
   public:
    explicit Watch(Statement& statement);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    SQLRETURN Done(SQLRETURN rc);

   private:
    Statement& statement_;
    std::optional<WatchedCall> call_;
  };

  bool ExecuteOnce(const std::string& sql, const std::vector<base::Value>& params,
                   DateTimeParam datetimes);
  // Where the connection keeps prepared statements (ConnectionState::reuses_prepared): puts the
  // handle that holds `sql` prepared in the place of this one's, when one is kept. True when the
  // handle holds `sql` prepared already.
  bool UseKeptPrepared(const std::string& sql);
  template <typename F>
  SQLRETURN CallOnce(F& function) {
    Watch watch(*this);
    const SQLRETURN rc = watch.Done(function(stmt_));
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && owner_ != nullptr) owner_->NoteFailedStatement();
    return rc;
  }
  // After the first call on a link taken from the pool failed: when it failed because the link
  // had lost its server (not for want of an answer), the handle moves to a fresh link in its
  // place, ready for the call to run once more; false leaves the failure as it is.
  bool MoveToFreshLink();
  // After a statement that ran prepared from an earlier run failed: when the server refused it
  // because its table changed the columns it returns since it was prepared, every statement the
  // connection keeps is let go (KeptPlanRefused then says so), and true says the statement,
  // prepared afresh, may run once more (nothing was undone by its failure: no transaction is
  // open).
  bool PrepareAfresh();
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  ConnectionState* owner_ = nullptr;  // where the handle goes back to; nullptr: freed
  const std::vector<std::string>& secrets_;
  bool no_data_ = false;            // the last Execute changed nothing (SQL_NO_DATA)
  bool params_bound_ = false;       // parameters are bound to buffers that the last Execute owned
  bool timed_out_ = false;          // the last call watched ran out of time
  bool ran_kept_ = false;           // the last Execute ran what an earlier one had prepared
  bool kept_plan_refused_ = false;  // the server refused that: its table had changed since
  // The text the handle holds prepared, for the connection to keep it with (empty: the handle
  // goes back as a plain one).
  std::string prepared_sql_;
};

}  // namespace stores::odbc

#endif  // KAVRO_STORES_ODBC_H_
