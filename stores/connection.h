// Connection: one open database connection, opened from a connection string over ODBC. The
// catalogue's file-database string ("Data Source=<file>;Provider=Microsoft.Jet.OLEDB.4.0;") opens
// that file through the SQLite driver and fails if the file is missing; any other string goes to
// the driver manager as an ODBC connection string.
//
// Opening is cheap after the first time: Close hands the ODBC connection to the process's
// LinkPool (link_pool.h), clean (no open transaction, autocommit on, no statement left), and the
// next Connection with the same string takes it. A connection that failed in a way that leaves it
// unusable (lost server, no answer in time) is closed instead. Should the server have gone away
// while the connection sat in the pool, the first statement fails that way: it is run once more on
// a fresh connection, as nothing else has happened on the old one yet.
//
// Every call that waits on a network database waits at most the options' timeout (the login
// included): a server that does not answer makes the call fail with kTimeoutExpired, even where
// the driver itself would wait for ever.
//
// A Connection is used by one thread at a time; different Connections may be used on different
// threads at once.
#ifndef KAVRO_STORES_CONNECTION_H_
#define KAVRO_STORES_CONNECTION_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/value.h"
#include "stores/open_sockets.h"

namespace stores {

class Dialect;
struct Link;

struct ConnectionOptions {
  // The longest a login or a statement waits for a network database.
  std::chrono::seconds timeout{30};
  // A row set that held rows and changed none leaves their transaction open when it lets them
  // go: the rows stay locked until the connection's next change (which first commits), the
  // caller's next transaction or the next row set that holds rows (which go on in it), or Close.
  // Reads in between run inside it. This saves the round trip that ends each such transaction,
  // for a short run of statements that always locks its rows in one order; a caller that holds
  // rows in changing orders must not ask for it, or two of them could each wait for the other.
  bool late_lock_release = false;
  // A statement that fails inside a transaction undoes only itself (the driver sets a savepoint,
  // a subtransaction of the server's, before every statement of a transaction). False: where the
  // driver can be told so, it undoes the whole transaction, as the database itself would; the
  // transaction can then only end: a later statement in it, its commit and the commit of its
  // held rows fail. For a caller that never goes on after a failed statement, to spare the
  // server the savepoints.
  bool statement_rollback = true;
};

class Connection {
 public:
  // Opens the connection; throws Error (never naming the password or the string itself).
  explicit Connection(const std::string& connection_string,
                      const ConnectionOptions& options = ConnectionOptions());
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a statement that returns no rows; `?` marks a parameter. Returns the number of rows it
  // changed (the driver's row count).
  long Execute(const std::string& sql, const std::vector<base::Value>& params = {});

  // The database's own name for itself, as the driver reports it ("PostgreSQL", "SQLite", ...).
  const std::string& dbms_name() const;

  // SQL for the database server's current local date and time, for use inside a statement.
  std::string CurrentTimestampSql() const;

  // A transaction of the caller's: the statements and row-set updates from Begin to Commit take
  // effect together, or not at all after Rollback (see transaction.h for the scoped form). Begin
  // fails while a row set holds rows (their transaction is not the caller's to extend); row sets
  // opened inside hold their rows until the transaction ends. Closing the connection inside a
  // transaction rolls it back.
  void BeginTransaction();
  void CommitTransaction();
  void RollbackTransaction();
  bool in_transaction() const { return in_transaction_; }

  void Close();
  bool is_open() const { return link_ != nullptr; }

  // For the row set: the raw handle and the dialect.
  void* native_handle() const;
  const Dialect& dialect() const;
  // For the row set: the texts that must never appear in a message.
  const std::vector<std::string>& secrets() const { return secrets_; }
  // For the row set: what names the database this connection reaches (see DatabaseIdentity), to
  // keep facts about its tables across connections.
  const std::string& database_identity() const;
  // For the row set: rows read for writing are held in a transaction that the first holder opens
  // and the last one ends (committed: from the caller's side every statement commits at once;
  // with late_lock_release, left open while no change was made), or, inside the caller's
  // transaction, that one. HoldRows returns the hold, which RowsHeld
  // tells apart from a later one: a hold ends with its transaction.
  uint64_t HoldRows();
  void ReleaseRows(uint64_t hold);
  // For the row set: a statement that may change rows is about to run on this connection. A
  // transaction left open by late_lock_release is committed first.
  void PrepareChange();
  void ReleaseRowsQuietly(uint64_t hold) noexcept;
  bool RowsHeld(uint64_t hold) const { return row_holders_ > 0 && hold == hold_generation_; }
  // For the statements run on this connection: one statement handle is kept from one statement
  // to the next, and with the connection in the pool, so that each does not allocate and set up
  // a handle of its own. Take returns nullptr when none is kept; Keep frees the handle when one
  // is kept already.
  void* TakeStatementHandle() noexcept;
  void KeepStatementHandle(void* handle) noexcept;

  // For the statements: how long a call may wait, and the socket that is broken when it waits
  // longer (none for a file database, or where the socket could not be told).
  std::chrono::milliseconds call_timeout() const { return options_.timeout; }
  // For the statements: the server's session ends any statement that runs longer than
  // call_timeout() (psqlODBC), so a statement needs no timeout of its own.
  bool server_ends_long_statements() const;
  const std::optional<SocketId>& socket() const;
  // For the statements: a statement is about to run. True when it is the first one on a
  // connection taken from the pool, which may be retried on a fresh one (ReplaceLink). Throws
  // Error when a failed statement has undone the transaction it would run in.
  bool StartStatement();
  // For the statements: a statement failed. Where that undid the whole transaction it ran in
  // (statement_rollback false), the transaction is marked lost.
  void NoteFailedStatement();
  // For the statements: the first statement found the pooled connection dead. Opens a fresh one
  // in its place, in the same mode (autocommit, transaction), with no statement handle kept.
  void ReplaceLink();
  // For the statements and the row set: the error a failed call on `handle` reports; a connection
  // that failed because it lost its server, or did not answer in time, is never used again.
  base::Error Failure(short handle_type, void* handle, const std::string& what, bool timed_out);
  // For the statements: the socket was broken under a call that still came back.
  void MarkBroken() { broken_ = true; }

 private:
  void EndRowsTransaction(bool commit);
  bool InAnyTransaction() const { return in_transaction_ || row_holders_ > 0 || idle_hold_; }
  void EndTransaction(bool commit, const char* what);

  std::vector<std::string> secrets_;
  ConnectionOptions options_;
  bool file_database_ = false;
  std::string odbc_string_;
  std::string family_;  // the pool's key (link_pool.h)
  std::string version_;
  std::unique_ptr<Link> link_;
  bool reused_ = false;   // the link came from the pool
  bool started_ = false;  // a statement has run on the link
  bool broken_ = false;   // the link must not go back to the pool
  bool in_transaction_ = false;
  int row_holders_ = 0;
  uint64_t hold_generation_ = 1;
  bool hold_changed_ = false;      // a change ran while rows were held
  bool idle_hold_ = false;         // late_lock_release: the holds' transaction is still open
  bool transaction_lost_ = false;  // a failed statement undid the open transaction
};

}  // namespace stores

#endif  // KAVRO_STORES_CONNECTION_H_
