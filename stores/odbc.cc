#include "stores/odbc.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "base/datetime.h"
#include "base/error.h"
#include "stores/connection_loss.h"
#include "stores/connection_string.h"
#include "stores/odbc_calls.h"

namespace stores::odbc {

namespace {

// The longest text bound as a VARCHAR parameter; a longer one is a LONGVARCHAR.
constexpr SQLULEN kLongText = 4000;

}  // namespace

SQLHENV Environment() {
  static SQLHENV env = [] {
    SQLHENV handle = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle))) {
      throw base::Error(kDriverFailure, "cannot allocate the ODBC environment");
    }
    SQLRETURN rc =
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc)) ThrowDiagnostics(SQL_HANDLE_ENV, handle, "cannot select ODBC 3", {});
    return handle;
  }();
  return env;
}

base::Error DiagnosticsError(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what,
                             const std::vector<std::string>& secrets) {
  long number = 0;
  std::string description = what;
  DiagnosticRecord diagnostic;
  for (SQLSMALLINT record = 1; ReadDiagnosticRecord(handle_type, handle, record, &diagnostic);
       ++record) {
    if (number == 0 && diagnostic.native != 0) number = diagnostic.native;
    // One line: the message ends up in a one-line report.
    std::string text;
    for (char c : diagnostic.message) {
      const char ch = (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
      if (ch == ' ' && (text.empty() || text.back() == ' ')) continue;
      text += ch;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.pop_back();
    description += record == 1 ? ": " : "; ";
    description += "[" + diagnostic.state + "] " + text;
  }
  return base::Error(number != 0 ? number : kDriverFailure, WithoutSecrets(description, secrets));
}

void ThrowDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what,
                      const std::vector<std::string>& secrets) {
  throw DiagnosticsError(handle_type, handle, what, secrets);
}

// ODBC passes a whole-number attribute in the pointer argument.
SQLRETURN SetConnectionAttribute(SQLHDBC dbc, SQLINTEGER attribute, SQLULEN value) {
  return SQLSetConnectAttr(
      dbc, attribute,
      reinterpret_cast<SQLPOINTER>(value),  // NOLINT(performance-no-int-to-ptr)
      SQL_IS_UINTEGER);
}

SQLRETURN SetStatementAttribute(SQLHSTMT statement, SQLINTEGER attribute, SQLULEN value) {
  return SQLSetStmtAttr(statement, attribute,
                        reinterpret_cast<SQLPOINTER>(value),  // NOLINT(performance-no-int-to-ptr)
                        SQL_IS_UINTEGER);
}

std::string FirstSqlState(SQLSMALLINT handle_type, SQLHANDLE handle) {
  DiagnosticRecord diagnostic;
  return ReadDiagnosticRecord(handle_type, handle, 1, &diagnostic) ? diagnostic.state
                                                                   : std::string();
}

bool IsConnectionLoss(SQLSMALLINT handle_type, SQLHANDLE handle) {
  DiagnosticRecord diagnostic;
  for (SQLSMALLINT record = 1; ReadDiagnosticRecord(handle_type, handle, record, &diagnostic);
       ++record) {
    if (IsConnectionLossRecord(diagnostic.state, diagnostic.message)) {
      return true;
    }
  }
  return false;
}

SQL_TIMESTAMP_STRUCT TimestampOf(double serial) {
  const base::DateParts parts = base::PartsFromSerial(serial);
  SQL_TIMESTAMP_STRUCT stamp{};
  stamp.year = static_cast<SQLSMALLINT>(parts.year);
  stamp.month = static_cast<SQLUSMALLINT>(parts.month);
  stamp.day = static_cast<SQLUSMALLINT>(parts.day);
  stamp.hour = static_cast<SQLUSMALLINT>(parts.hour);
  stamp.minute = static_cast<SQLUSMALLINT>(parts.minute);
  stamp.second = static_cast<SQLUSMALLINT>(parts.second);
  stamp.fraction = static_cast<SQLUINTEGER>(parts.millisecond) * 1000000u;
  return stamp;
}

BoundValue::BoundValue(const base::Value& value, DateTimeParam datetimes)
    : c_type(kTextCType), sql_type(kTextSqlType) {
  switch (value.kind()) {
    case base::ValueKind::kEmpty:
    case base::ValueKind::kNull:
      indicator = SQL_NULL_DATA;
      break;
    case base::ValueKind::kInt16:
      c_type = SQL_C_SSHORT;
      sql_type = SQL_SMALLINT;
      column_size = 5;
      small = static_cast<int16_t>(value.int_value());
      break;
    case base::ValueKind::kInt32:
      c_type = SQL_C_SLONG;
      sql_type = SQL_INTEGER;
      column_size = 10;
      whole = value.int_value();
      break;
    case base::ValueKind::kDouble:
      c_type = SQL_C_DOUBLE;
      sql_type = SQL_DOUBLE;
      column_size = 15;
      number = value.double_value();
      break;
    case base::ValueKind::kDateTime:
      if (datetimes == DateTimeParam::kText) {
        // Always with its time, and with its milliseconds where it has any, as a database that
        // keeps date-times as text (SQLite) stores and compares them; the short text, which
        // leaves out a midnight, would compare otherwise.
        text = DriverText(base::FullDateTimeText(value.double_value()));
        column_size = text.size() / kTextUnitBytes;
        indicator = static_cast<SQLLEN>(text.size());
      } else {
        c_type = SQL_C_TYPE_TIMESTAMP;
        sql_type = SQL_TYPE_TIMESTAMP;
        column_size = 23;
        digits = 3;
        stamp = TimestampOf(value.double_value());
      }
      break;
    case base::ValueKind::kText:
      // A text is declared as a column of one size whatever its own length: psqlODBC takes a
      // text of exactly five characters for a possible boolean and first has the server
      // describe the statement (two more round trips), and a server that plans by declared
      // types keeps one plan for every length.
      text = DriverText(value.text_value());
      column_size = std::max<SQLULEN>(text.size() / kTextUnitBytes, kLongText);
      sql_type = text.size() / kTextUnitBytes > kLongText ? kLongTextSqlType : kTextSqlType;
      indicator = static_cast<SQLLEN>(text.size());
      break;
  }
}

SQLPOINTER BoundValue::data() {
  switch (c_type) {
    case SQL_C_SSHORT:
      return &small;
    case SQL_C_SLONG:
      return &whole;
    case SQL_C_DOUBLE:
      return &number;
    case SQL_C_TYPE_TIMESTAMP:
      return &stamp;
    default:
      return text.data();
  }
}

SQLLEN BoundValue::buffer_length() const {
  return c_type == kTextCType ? static_cast<SQLLEN>(text.size()) : SQLLEN{0};
}

Statement::Statement(SQLHDBC dbc, const std::vector<std::string>& secrets) : secrets_(secrets) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) {
    ThrowDiagnostics(SQL_HANDLE_DBC, dbc, "cannot allocate a statement", secrets_);
  }
}

Statement::Statement(ConnectionState& connection)
    : owner_(&connection), secrets_(connection.secrets()) {
  stmt_ = connection.TakeStatementHandle();
  if (stmt_ != SQL_NULL_HSTMT) return;
  const SQLHDBC dbc = connection.dbc();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) {
    stmt_ = SQL_NULL_HSTMT;
    throw connection.Failure(SQL_HANDLE_DBC, dbc, "cannot allocate a statement", false);
  }
}

Statement::Watch::Watch(Statement& statement) : statement_(statement) {
  statement_.timed_out_ = false;
  if (statement_.owner_ != nullptr) {
    ConnectionState& owner = *statement_.owner_;
    call_.emplace(owner.socket(), owner.cancels_statements() ? statement_.stmt_ : SQL_NULL_HSTMT,
                  owner.call_timeout());
  }
}

Statement::Watch::~Watch() { Done(SQL_ERROR); }

SQLRETURN Statement::Watch::Done(SQLRETURN rc) {
  if (!call_) return rc;
  const bool fired = call_->Finish();
  // A call that failed once its time was up failed for the time, also where the server's or the
  // driver's own timeout ended it just before the watch did.
  const bool late = !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && call_->Expired();
  call_.reset();
  statement_.timed_out_ = fired || late;
  // The answer may have come in just as the socket went: the result stands, the connection not.
  if (fired || late) statement_.owner_->MarkBroken();
  return rc;
}

Statement::~Statement() {
  if (stmt_ == SQL_NULL_HSTMT) return;
  // Given back only when it is certain to be clean: its cursor closed, no parameter bound. (No
  // column is ever bound on a handle that goes back: only a row set's own cursor binds them.)
  if (owner_ != nullptr && owner_->is_open() && SQL_SUCCEEDED(SQLFreeStmt(stmt_, SQL_CLOSE)) &&
      (!params_bound_ || SQL_SUCCEEDED(SQLFreeStmt(stmt_, SQL_RESET_PARAMS)))) {
    if (prepared_sql_.empty()) {
      owner_->KeepStatementHandle(stmt_);
    } else {
      owner_->KeepPreparedHandle(prepared_sql_, stmt_);
    }
  } else {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
}

bool Statement::ConnectionLost() const {
  if (timed_out_) return true;
  return owner_ != nullptr ? owner_->Lost(SQL_HANDLE_STMT, stmt_)
                           : IsConnectionLoss(SQL_HANDLE_STMT, stmt_);
}

bool Statement::RanOutOfTime() const {
  if (timed_out_) return true;
  return IsTimeoutState(FirstSqlState(SQL_HANDLE_STMT, stmt_));
}

void Statement::Fail(const std::string& what) const {
  if (owner_ != nullptr) throw owner_->Failure(SQL_HANDLE_STMT, stmt_, what, timed_out_);
  ThrowDiagnostics(SQL_HANDLE_STMT, stmt_, what, secrets_);
}

void Statement::Execute(const std::string& sql, const std::vector<base::Value>& params,
                        DateTimeParam datetimes) {
  if (!TryExecute(sql, params, datetimes)) Fail("the statement failed");
}

bool Statement::TryExecute(const std::string& sql, const std::vector<base::Value>& params,
                           DateTimeParam datetimes) {
  if (owner_ == nullptr) return ExecuteOnce(sql, params, datetimes);
  const bool may_retry = owner_->StartStatement();
  if (ExecuteOnce(sql, params, datetimes)) return true;
  if (PrepareAfresh()) return ExecuteOnce(sql, params, datetimes);
  return may_retry && MoveToFreshLink() && ExecuteOnce(sql, params, datetimes);
}

// PostgreSQL plans a prepared statement again when its tables change, but refuses to run it
// (0A000, "cached plan must not change result type") when the change altered a column it returns.
bool Statement::PrepareAfresh() {
  if (!ran_kept_ || FirstSqlState(SQL_HANDLE_STMT, stmt_) != "0A000") return false;
  kept_plan_refused_ = true;
  owner_->ForgetPreparedHandles();
  prepared_sql_.clear();
  return !owner_->InAnyTransaction();
}

// A kept connection whose server went away meanwhile (a crash, a restart, a failover) fails its
// first statement, whatever the driver calls the loss. Nothing has happened on it yet, so the
// statement runs once more on a fresh one. A statement that ran out of time is not run again:
// the server is there but does not answer.
bool Statement::MoveToFreshLink() {
  if (timed_out_ || !owner_->Lost(SQL_HANDLE_STMT, stmt_)) return false;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  stmt_ = SQL_NULL_HSTMT;
  params_bound_ = false;
  prepared_sql_.clear();
  owner_->ReplaceLink();
  const SQLHDBC dbc = owner_->dbc();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) {
    stmt_ = SQL_NULL_HSTMT;
    throw owner_->Failure(SQL_HANDLE_DBC, dbc, "cannot allocate a statement", false);
  }
  owner_->StartStatement();
  return true;
}

bool Statement::UseKeptPrepared(const std::string& sql) {
  if (owner_ == nullptr || !owner_->reuses_prepared()) return false;
  if (prepared_sql_ == sql) return true;
  prepared_sql_ = sql;  // whatever the handle held before, it is to hold this from now on
  const SQLHSTMT kept = owner_->TakePreparedHandle(sql);
  if (kept == SQL_NULL_HSTMT) return false;
  owner_->KeepStatementHandle(stmt_);
  stmt_ = kept;
  return true;
}

bool Statement::ExecuteOnce(const std::string& sql, const std::vector<base::Value>& params,
                            DateTimeParam datetimes) {
  const bool prepared = UseKeptPrepared(sql);
  ran_kept_ = prepared;
  kept_plan_refused_ = false;
  if (owner_ != nullptr && !owner_->server_ends_long_statements()) {
    // The statement's own timeout, for the drivers that end a statement that runs longer; the
    // watch covers the server that does not answer at all.
    const auto seconds = static_cast<SQLULEN>(
        std::chrono::duration_cast<std::chrono::seconds>(owner_->call_timeout()).count());
    SetStatementAttribute(stmt_, SQL_ATTR_QUERY_TIMEOUT, seconds);
  }
  Watch watch(*this);
  SQLRETURN rc = prepared ? SQL_SUCCESS : Prepare(stmt_, sql);
  if (!SQL_SUCCEEDED(rc)) {
    prepared_sql_.clear();
    if (owner_ != nullptr) owner_->NoteFailedStatement();
    return false;
  }

  std::vector<BoundValue> bound;
  bound.reserve(params.size());  // bound by address: never moved
  params_bound_ = !params.empty();
  for (size_t i = 0; i < params.size(); ++i) {
    BoundValue& p = bound.emplace_back(params[i], datetimes);
    rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.c_type,
                          p.sql_type, p.column_size, p.digits, p.data(), p.buffer_length(),
                          &p.indicator);
    if (!SQL_SUCCEEDED(rc)) {
      prepared_sql_.clear();
      Fail("cannot bind parameter " + std::to_string(i + 1));
    }
  }
  rc = watch.Done(SQLExecute(stmt_));
  no_data_ = rc == SQL_NO_DATA;
  if (!SQL_SUCCEEDED(rc) && !no_data_) {
    // A statement that failed is prepared afresh next time rather than trusted again.
    prepared_sql_.clear();
    if (owner_ != nullptr) owner_->NoteFailedStatement();
  }
  // The buffers go with this call.
  if ((SQL_SUCCEEDED(rc) || no_data_) && SQL_SUCCEEDED(SQLFreeStmt(stmt_, SQL_RESET_PARAMS)))
    params_bound_ = false;
  return SQL_SUCCEEDED(rc) || no_data_;
}

long Statement::RowsChanged() {
  if (no_data_) return 0;
  SQLLEN count = 0;
  if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &count))) Fail("cannot read the row count");
  return count < 0 ? 0 : static_cast<long>(count);
}

std::vector<Column> Statement::Columns() { return Columns(/*with_base_names=*/true); }

std::vector<Column> Statement::Columns(bool with_base_names) {
  // A change that returns rows and changed none may come back as no result at all (psqlODBC's
  // UPDATE ... RETURNING): nothing to describe.
  if (no_data_) return {};
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count))) Fail("cannot read the result's columns");
  std::vector<Column> columns(static_cast<size_t>(count));
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    Column& column = columns[i - 1];
    if (!SQL_SUCCEEDED(DescribeColumn(stmt_, i, &column.name, &column.type))) {
      Fail("cannot describe column " + std::to_string(i));
    }
    if (!with_base_names) continue;
    Watch watch(*this);  // the driver may ask the server's catalogue
    std::string base;
    if (SQL_SUCCEEDED(
            watch.Done(ColumnTextAttribute(stmt_, i, SQL_DESC_BASE_COLUMN_NAME, &base)))) {
      column.base_name = std::move(base);
    }
  }
  return columns;
}

bool Statement::Fetch() {
  if (no_data_) return false;
  Watch watch(*this);
  SQLRETURN rc = watch.Done(SQLFetch(stmt_));
  if (rc == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(rc)) Fail("cannot fetch a row");
  return true;
}

base::Value Statement::Get(size_t index, SQLSMALLINT type) {
  const auto column = static_cast<SQLUSMALLINT>(index + 1);
  SQLLEN indicator = 0;
  auto get = [&](SQLSMALLINT c_type, SQLPOINTER target, SQLLEN size) {
    SQLRETURN rc = SQLGetData(stmt_, column, c_type, target, size, &indicator);
    if (rc == SQL_NO_DATA) {  // nothing (more) to read
      indicator = 0;
      return rc;
    }
    if (!SQL_SUCCEEDED(rc)) Fail("cannot read column " + std::to_string(index + 1));
    return rc;
  };
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT: {
      SQLSMALLINT v = 0;
      get(SQL_C_SSHORT, &v, 0);
      if (indicator == SQL_NULL_DATA) return base::Value::Null();
      return base::Value(static_cast<int16_t>(v));
    }
    case SQL_INTEGER:
    case SQL_BIGINT: {
      SQLBIGINT v = 0;
      get(SQL_C_SBIGINT, &v, 0);
      if (indicator == SQL_NULL_DATA) return base::Value::Null();
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        return base::Value(static_cast<int32_t>(v));
      }
      return base::Value(static_cast<double>(v));
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
      double v = 0;
      get(SQL_C_DOUBLE, &v, 0);
      if (indicator == SQL_NULL_DATA) return base::Value::Null();
      return base::Value(v);
    }
    default:
      break;
  }
  // Everything else comes as text, in pieces. Date-times too: psqlODBC turns a text it cannot
  // read as a timestamp into today's midnight without a word, so the layer parses them itself.
  const bool binary = type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    SQLRETURN rc = get(binary ? SQL_C_BINARY : kTextCType, buffer, sizeof buffer);
    if (indicator == SQL_NULL_DATA) return base::Value::Null();
    // A piece of text ends in a null of its own.
    const size_t room = binary ? sizeof buffer : sizeof buffer - kTextUnitBytes;
    if (rc == SQL_SUCCESS_WITH_INFO &&
        (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(room))) {
      bytes.append(buffer, room);  // truncated: more to come
      continue;
    }
    bytes.append(buffer, static_cast<size_t>(indicator));
    break;
  }
  std::string text = binary ? std::move(bytes) : TextFromDriver(bytes);
  switch (type) {
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATE:
      if (const std::optional<double> serial = base::DateTimeFromText(text)) {
        return base::Value::DateTime(*serial);
      }
      break;
    case SQL_TYPE_TIME:
    case SQL_TIME: {
      if (const std::optional<double> serial = base::TimeOfDayFromText(text)) {
        return base::Value::DateTime(*serial);
      }
      break;
    }
    default:
      break;
  }
  return base::Value(std::move(text));
}

}  // namespace stores::odbc
