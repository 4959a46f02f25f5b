#include "stores/connection.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "base/error.h"
#include "stores/connection_string.h"
#include "stores/dialect.h"
#include "stores/driver_tuning.h"
#include "stores/odbc.h"

namespace stores {

namespace {

SQLHDBC Handle(void* dbc) { return static_cast<SQLHDBC>(dbc); }

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

SQLRETURN SetAutocommit(SQLHDBC dbc, bool on) {
  // ODBC passes a whole-number attribute in the pointer argument.
  const auto value = static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
  return SQLSetConnectAttr(
      dbc, SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(value),  // NOLINT(performance-no-int-to-ptr)
      SQL_IS_UINTEGER);
}

// The ODBC string for a connection string: the catalogue's file-database form becomes the SQLite
// driver's, and the file must already be there (the driver would create an empty one).
std::string OdbcString(const std::string& connection_string) {
  std::string file;
  if (!IsFileDatabaseString(connection_string, &file)) return connection_string;
  std::error_code error;
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
    throw base::Error(base::kFileNotFound, "could not find file '" + file + "'");
  }
  // The driver manager's pool reuses a connection for the same string, and a pooled connection
  // keeps reading the file it opened even after that file was replaced. The file's stamp in the
  // string (a key the driver ignores) makes a replaced or edited file get a connection of its own.
  const auto modified = std::filesystem::last_write_time(file, error).time_since_epoch().count();
  const auto size = std::filesystem::file_size(file, error);
  return "Driver={SQLite3};Database=" + QuoteOdbcValue(file) +
         ";NoCreat=1;FileStamp=" + std::to_string(modified) + "-" + std::to_string(size) + ";";
}

}  // namespace

Connection::Connection(const std::string& connection_string)
    : secrets_(ConnectionSecrets(connection_string)) {
  const bool file_database = IsFileDatabaseString(connection_string, nullptr);
  const std::string odbc_string = OdbcString(connection_string);
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHENV env = odbc::Environment();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    odbc::ThrowDiagnostics(SQL_HANDLE_ENV, env, "cannot allocate a connection", secrets_);
  }
  SQLRETURN rc = SQLDriverConnect(
      dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(odbc_string.c_str())),
      static_cast<SQLSMALLINT>(odbc_string.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!Ok(rc)) {
    base::Error error =
        odbc::DiagnosticsError(SQL_HANDLE_DBC, dbc, "cannot connect to the database", secrets_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw error;
  }
  dbc_ = dbc;
  database_identity_ = DatabaseIdentity(odbc_string);
  odbc::TuneDriver(dbc, odbc_string);
  SQLCHAR name[256] = {0};
  SQLSMALLINT length = 0;
  if (Ok(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) {
    dbms_name_ = reinterpret_cast<char*>(name);
  }
  dialect_ = &DialectForDbms(dbms_name_);
  if (file_database) {
    // The SQLite driver opens any file and finds out at the first statement whether it is a
    // database: find out now, so that a wrong file fails the opening.
    std::optional<base::Error> error;
    {
      odbc::Statement probe(*this);
      if (!probe.TryExecute("SELECT count(*) FROM sqlite_master", {}, dialect_->datetime_param)) {
        error = odbc::DiagnosticsError(SQL_HANDLE_STMT, probe.handle(),
                                       "the file is not a database", secrets_);
      }
    }
    if (error) {
      Close();
      throw *error;
    }
  }
}

Connection::~Connection() { Close(); }

long Connection::Execute(const std::string& sql, const std::vector<base::Value>& params) {
  if (dbc_ == nullptr) throw base::Error(base::kOperationFailed, "the connection is closed");
  odbc::Statement statement(*this);
  statement.Execute(sql, params, dialect_->datetime_param);
  return statement.RowsChanged();
}

std::string Connection::CurrentTimestampSql() const { return dialect_->current_timestamp_sql; }

void Connection::HoldRows() {
  if (dbc_ == nullptr) throw base::Error(base::kOperationFailed, "the connection is closed");
  if (row_holders_ == 0 && !Ok(SetAutocommit(Handle(dbc_), false))) {
    odbc::ThrowDiagnostics(SQL_HANDLE_DBC, Handle(dbc_), "cannot begin a transaction", secrets_);
  }
  ++row_holders_;
}

void Connection::ReleaseRows() {
  if (row_holders_ == 0 || dbc_ == nullptr) return;
  if (--row_holders_ > 0) return;
  if (!Ok(SQLEndTran(SQL_HANDLE_DBC, Handle(dbc_), SQL_COMMIT))) {
    base::Error error = odbc::DiagnosticsError(SQL_HANDLE_DBC, Handle(dbc_),
                                               "cannot commit the transaction", secrets_);
    SQLEndTran(SQL_HANDLE_DBC, Handle(dbc_), SQL_ROLLBACK);
    SetAutocommit(Handle(dbc_), true);
    throw error;
  }
  if (!Ok(SetAutocommit(Handle(dbc_), true))) {
    odbc::ThrowDiagnostics(SQL_HANDLE_DBC, Handle(dbc_), "cannot restore autocommit", secrets_);
  }
}

void Connection::ReleaseRowsQuietly() noexcept {
  if (row_holders_ == 0 || dbc_ == nullptr) return;
  if (--row_holders_ > 0) return;
  SQLEndTran(SQL_HANDLE_DBC, Handle(dbc_), SQL_COMMIT);
  SetAutocommit(Handle(dbc_), true);
}

void* Connection::TakeStatementHandle() noexcept { return std::exchange(idle_statement_, nullptr); }

void Connection::KeepStatementHandle(void* handle) noexcept {
  if (dbc_ != nullptr && idle_statement_ == nullptr) {
    idle_statement_ = handle;
  } else {
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
}

void Connection::Close() {
  if (dbc_ == nullptr) return;
  SQLHDBC dbc = Handle(dbc_);
  if (idle_statement_ != nullptr)
    SQLFreeHandle(SQL_HANDLE_STMT, std::exchange(idle_statement_, nullptr));
  // The pool hands this connection to the next user exactly as it is left: no open transaction,
  // autocommit on. A row set still holding rows at this point loses its unsaved work.
  SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
  SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, SQL_IS_UINTEGER, nullptr);
  if (row_holders_ > 0 || autocommit != SQL_AUTOCOMMIT_ON) {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SetAutocommit(dbc, true);
  }
  row_holders_ = 0;
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  dbc_ = nullptr;
}

}  // namespace stores
