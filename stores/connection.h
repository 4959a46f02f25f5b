// Connection: one open database connection, opened from a connection string over ODBC. The
// catalogue's file-database string ("Data Source=<file>;Provider=Microsoft.Jet.OLEDB.4.0;") opens
// that file through the SQLite driver and fails if the file is missing; any other string goes to
// the driver manager as an ODBC connection string. unixODBC's pool (Pooling=Yes) makes opening
// cheap; a connection always goes back to the pool with its transaction ended and autocommit on.
#ifndef KAVRO_STORES_CONNECTION_H_
#define KAVRO_STORES_CONNECTION_H_

#include <string>
#include <vector>

#include "base/value.h"

namespace stores {

class Dialect;

class Connection {
 public:
  // Opens the connection; throws Error (never naming the password or the string itself).
  explicit Connection(const std::string& connection_string);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a statement that returns no rows; `?` marks a parameter. Returns the number of rows it
  // changed (the driver's row count).
  long Execute(const std::string& sql, const std::vector<base::Value>& params = {});

  // The database's own name for itself, as the driver reports it ("PostgreSQL", "SQLite", ...).
  const std::string& dbms_name() const { return dbms_name_; }

  // SQL for the database server's current local date and time, for use inside a statement.
  std::string CurrentTimestampSql() const;

  void Close();
  bool is_open() const { return dbc_ != nullptr; }

  // For the row set: the raw handle and the dialect.
  void* native_handle() const { return dbc_; }
  const Dialect& dialect() const { return *dialect_; }
  // For the row set: the texts that must never appear in a message.
  const std::vector<std::string>& secrets() const { return secrets_; }
  // For the row set: what names the database this connection reaches (see DatabaseIdentity), to
  // keep facts about its tables across connections.
  const std::string& database_identity() const { return database_identity_; }
  // For the row set: rows read for writing are held in a transaction that the first holder opens
  // and the last one ends (committed: from the caller's side every statement commits at once).
  void HoldRows();
  void ReleaseRows();
  void ReleaseRowsQuietly() noexcept;
  // For the statements run on this connection: one statement handle is kept from one statement
  // to the next, so that each does not allocate and set up a handle of its own. Take returns
  // nullptr when none is kept; Keep frees the handle when one is kept already.
  void* TakeStatementHandle() noexcept;
  void KeepStatementHandle(void* handle) noexcept;

 private:
  void* dbc_ = nullptr;  // SQLHDBC
  std::string dbms_name_;
  const Dialect* dialect_ = nullptr;
  std::vector<std::string> secrets_;
  std::string database_identity_;
  int row_holders_ = 0;
  void* idle_statement_ = nullptr;  // SQLHSTMT, closed and unbound
};

}  // namespace stores

#endif  // KAVRO_STORES_CONNECTION_H_
