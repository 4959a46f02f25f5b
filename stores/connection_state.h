// ConnectionState: what a Connection is inside the record-store layer, for the row sets and the
// statements run on it: the ODBC link it has borrowed (link.h), the rows held for writing and
// the transaction that holds them, the statement handle kept from one statement to the next, and
// what becomes of the link when a call fails. Connection (connection.h) is its face to the rest
// of the system; only the layer's own .cc files include this header.
//
// Thread rule: that of its Connection, one thread at a time.
#ifndef KAVRO_STORES_CONNECTION_STATE_H_
#define KAVRO_STORES_CONNECTION_STATE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/value.h"
#include "stores/connection.h"
#include "stores/odbc_api.h"
#include "stores/open_sockets.h"

namespace stores {

struct Link;

class ConnectionState {
 public:
  ConnectionState(const std::string& connection_string, const ConnectionOptions& options);
  ~ConnectionState();  // closes
  // The state behind `connection`.
  static ConnectionState& Of(Connection& connection) { return *connection.state_; }
  ConnectionState(const ConnectionState&) = delete;
  ConnectionState& operator=(const ConnectionState&) = delete;

  // Connection's own calls (connection.h).
  long Execute(const std::string& sql, const std::vector<base::Value>& params);
  const std::string& dbms_name() const;
  const Dialect& dialect() const;
  void BeginTransaction();
  void CommitTransaction();
  void RollbackTransaction();
  bool in_transaction() const { return in_transaction_; }
  void Close();
  bool is_open() const { return link_ != nullptr; }
  // A call failed in a way that leaves the link unusable (Close drops it), or the link could not
  // be replaced.
  bool lost() const { return broken_; }

  // The link's ODBC connection handle; none once closed.
  SQLHDBC dbc() const;
  // The texts that must never appear in a message.
  const std::vector<std::string>& secrets() const { return secrets_; }
  // What names the database this connection reaches (see DatabaseIdentity), to keep facts about
  // its tables across connections.
  const std::string& database_identity() const;

  // Rows read for writing are held in a transaction that the first holder opens and the last
  // one ends (committed: from the caller's side every statement commits at once; with
  // late_lock_release, left open while no change was made), or, inside the caller's
  // transaction, that one. HoldRows returns the hold, which RowsHeld tells apart from a later
  // one: a hold ends with its transaction.
  uint64_t HoldRows();
  void ReleaseRows(uint64_t hold);
  void ReleaseRowsQuietly(uint64_t hold) noexcept;
  bool RowsHeld(uint64_t hold) const { return row_holders_ > 0 && hold == hold_generation_; }
  // A statement that may change rows is about to run. A transaction left open by
  // late_lock_release is committed first.
  void PrepareChange();

  // One statement handle is kept from one statement to the next, and with the link in the pool,
  // so that each statement does not allocate and set up a handle of its own. Take returns
  // SQL_NULL_HSTMT when none is kept; Keep frees the handle when one is kept already.
  SQLHSTMT TakeStatementHandle() noexcept;
  void KeepStatementHandle(SQLHSTMT handle) noexcept;
  // A file database runs the same few statements again and again (the catalogue's lookups by
  // server name), and preparing one costs its driver as much as running it; a page's hand-out
  // runs the same ten on the server, which plans a prepared one once: where the link keeps them
  // (Link::keeps_prepared), each is prepared once per link and kept with it. TakePreparedHandle
  // returns the handle that holds `sql` prepared, SQL_NULL_HSTMT when none does;
  // KeepPreparedHandle keeps a handle, closed and unbound, that holds `sql` prepared, freeing the
  // one longest unused when too many are kept. Only where reuses_prepared().
  bool reuses_prepared() const;
  SQLHSTMT TakePreparedHandle(const std::string& sql) noexcept;
  void KeepPreparedHandle(const std::string& sql, SQLHSTMT handle);
  // Frees every prepared handle the link keeps.
  void ForgetPreparedHandles() noexcept;

  // How long a call may wait, and the socket that is broken when it waits longer (none for a
  // file database, or where the socket could not be told).
  std::chrono::milliseconds call_timeout() const { return options_.timeout; }
  const std::optional<SocketId>& socket() const;
  // A statement that waits longer is cancelled instead, where the socket cannot be broken.
  bool cancels_statements() const;
  // The server's session ends any statement that runs longer than call_timeout() (psqlODBC),
  // so a statement needs no timeout of its own.
  bool server_ends_long_statements() const;

  // A statement is about to run. True when it is the first one on a link taken from the pool,
  // which may be retried on a fresh one (ReplaceLink). Throws Error when a failed statement has
  // undone the transaction it would run in.
  bool StartStatement();
  // A statement failed. Where that undid the whole transaction it ran in (statement_rollback
  // false), the transaction is marked lost.
  void NoteFailedStatement();
  // The first statement found the pooled link dead. Opens a fresh one in its place, in the same
  // mode (autocommit, transaction), with no statement handle kept.
  void ReplaceLink();
  // Whether the diagnostics of a failed call on `handle`, or the driver's dead-connection
  // attribute, say that the link has lost its server (connection_loss.h).
  bool Lost(SQLSMALLINT handle_type, SQLHANDLE handle) const;
  // The error a failed call on `handle` reports; a link that failed because it lost its server,
  // or did not answer in time, is never used again.
  base::Error Failure(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what,
                      bool timed_out);
  // A transaction is open on the link: the caller's, one that holds rows, or one left open.
  bool InAnyTransaction() const { return in_transaction_ || row_holders_ > 0 || idle_hold_; }
  // The socket was broken under a call that still came back.
  void MarkBroken() { broken_ = true; }
  // A call lost the server or gave up waiting for it: the link is not used again.
  bool broken() const { return broken_; }

 private:
  void EndRowsTransaction(bool commit);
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

#endif  // KAVRO_STORES_CONNECTION_STATE_H_
