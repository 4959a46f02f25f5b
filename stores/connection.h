// Connection: one open database connection, opened from a connection string over ODBC. The
// catalogue's file-database string ("Data Source=<file>;Provider=Microsoft.Jet.OLEDB.4.0;") opens
// that file through the SQLite driver and fails if the file is missing; any other string goes to
// the driver manager as an ODBC connection string.
//
// Opening is cheap after the first time: Close hands the ODBC connection to the process's
// LinkPool (link_pool.h), clean (no open transaction, autocommit on, no statement open), and the
// next Connection with the same string takes it. A connection that failed in a way that leaves it
// unusable (lost server, no answer in time) is closed instead. Should the server have gone away
// while the connection sat in the pool (a crash, a restart, a failover), the first call on it
// fails that way, whatever it is (a session setting, a statement, a catalogue function) and
// whatever the driver calls the loss: it is run once more on a fresh connection, as nothing else
// has happened on the old one yet. Nothing that ran on a connection is ever run again.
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
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/value.h"

namespace stores {

class ConnectionState;
class Dialect;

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
  // What differs in the SQL of the database it reaches (dialect.h). Fails once closed.
  const Dialect& dialect() const;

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
  bool in_transaction() const;

  void Close();
  bool is_open() const;
  // A call failed because the connection lost its server or the server did not answer in time:
  // nothing more runs on it, and Close drops it rather than keep it. A caller tells such a
  // failure, which is the database's, from one of its own statement.
  bool lost() const;

 private:
  // What the rest of the record-store layer works with: the ODBC link, the rows held, the
  // statement handle kept (connection_state.h).
  friend class ConnectionState;
  std::unique_ptr<ConnectionState> state_;
};

// The program is stopping: every call of this process that waits on a network database, under
// way or to come, waits at most `grace` more and then fails as a call out of time does, its
// connection given up. For the program's stop signal; safe from any thread.
void StopWaitingForDatabases(std::chrono::milliseconds grace);

}  // namespace stores

#endif  // KAVRO_STORES_CONNECTION_H_
