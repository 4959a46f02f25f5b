#include "stores/connection.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/mutex.h"
#include "stores/connection_loss.h"
#include "stores/connection_state.h"
#include "stores/connection_string.h"
#include "stores/dialect.h"
#include "stores/file_stamp.h"
#include "stores/link.h"
#include "stores/link_pool.h"
#include "stores/odbc.h"
#include "stores/odbc_calls.h"
#include "stores/statement_watch.h"

namespace stores {

namespace {

SQLRETURN SetAutocommit(SQLHDBC dbc, bool on) {
  return odbc::SetConnectionAttribute(dbc, SQL_ATTR_AUTOCOMMIT,
                                      on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
}

// A relative file name in a connection string reaches another database in another folder.
std::string WorkingFolder() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

base::Error Closed() { return base::Error(base::kOperationFailed, "the connection is closed"); }

// What a connection string says of itself, kept for the string seen last: a program opens the
// same one again and again. One for all threads: no thread-local object that needs destroying
// (MinGW's thread-local storage frees such an object's memory before its destructor runs).
struct StringFacts {
  std::string text;
  std::vector<std::string> secrets;
  bool file_database = false;
  std::string file;
};

StringFacts FactsOf(const std::string& connection_string) {
  struct Last {
    base::Mutex mutex;
    std::optional<StringFacts> facts GUARDED_BY(mutex);
  };
  static Last* last = new Last;  // never destroyed: connections may open during exit
  {
    base::MutexLock lock(last->mutex);
    if (last->facts && last->facts->text == connection_string) return *last->facts;
  }
  StringFacts facts;
  facts.text = connection_string;
  facts.secrets = ConnectionSecrets(connection_string);
  facts.file_database = IsFileDatabaseString(connection_string, &facts.file);
  base::MutexLock lock(last->mutex);
  last->facts = facts;
  return facts;
}

}  // namespace

ConnectionState::ConnectionState(const std::string& connection_string,
                                 const ConnectionOptions& options)
    : options_(options) {
  StringFacts facts = FactsOf(connection_string);
  secrets_ = std::move(facts.secrets);
  const std::string file = std::move(facts.file);
  file_database_ = facts.file_database;
  if (file_database_) {
    // The file must already be there: the driver would create an empty one. A kept link is used
    // again only while the file is the same and unchanged, so that a catalogue replaced or edited
    // between two opens is read afresh.
    std::optional<std::string> stamp = file.empty() ? std::nullopt : FileStamp(file);
    if (!stamp) throw base::Error(base::kFileNotFound, "could not find file '" + file + "'");
    odbc_string_ = odbc::FileDatabaseOdbcString(file);
    version_ = std::move(*stamp);
  } else {
    odbc_string_ = connection_string;
  }
  family_ = WorkingFolder() + "\n" + odbc_string_;
  if (!options_.statement_rollback) family_ += "\nthe transaction undone on a failed statement";
  link_ = LinkPool::Process().Take(family_, version_);
  if (link_ && link_->timeout_by_session && link_->session_timeout != options_.timeout) {
    // The setting is the first statement on the kept link: one whose server went away meanwhile
    // is replaced, as at any first statement. A server that does not answer fails the open.
    try {
      SetSessionTimeout(*link_, options_.timeout, secrets_);
    } catch (const LinkLost&) {
      const std::unique_ptr<Link> dead = std::move(link_);  // held: see ReplaceLink
      link_ = OpenLink(odbc_string_, file_database_, options_.timeout, secrets_,
                       options_.statement_rollback);
      return;
    }
  }
  reused_ = link_ != nullptr;
  if (!link_) {
    link_ = OpenLink(odbc_string_, file_database_, options_.timeout, secrets_,
                     options_.statement_rollback);
  }
}

bool ConnectionState::server_ends_long_statements() const {
  return link_ && link_->timeout_by_session && link_->session_timeout == options_.timeout;
}

ConnectionState::~ConnectionState() { Close(); }

const std::string& ConnectionState::dbms_name() const {
  static const std::string none;
  return link_ ? link_->dbms_name : none;
}

const std::string& ConnectionState::database_identity() const {
  static const std::string none;
  return link_ ? link_->database_identity : none;
}

SQLHDBC ConnectionState::dbc() const { return link_ ? link_->dbc : SQL_NULL_HDBC; }

bool ConnectionState::cancels_statements() const { return link_ && link_->cancels_statements; }

const Dialect& ConnectionState::dialect() const {
  if (!link_) throw Closed();
  return *link_->dialect;
}

const std::optional<SocketId>& ConnectionState::socket() const {
  static const std::optional<SocketId> none;
  return link_ ? link_->socket : none;
}

long ConnectionState::Execute(const std::string& sql, const std::vector<base::Value>& params) {
  if (!link_) throw Closed();
  PrepareChange();
  odbc::Statement statement(*this);
  statement.Execute(sql, params, link_->dialect->datetime_param);
  return statement.RowsChanged();
}

bool ConnectionState::StartStatement() {
  if (transaction_lost_) {
    throw base::Error(base::kOperationFailed,
                      "the transaction was undone by a statement that failed in it");
  }
  const bool first_on_kept_link = reused_ && !started_;
  started_ = true;
  return first_on_kept_link;
}

void ConnectionState::NoteFailedStatement() {
  if (link_ && link_->transaction_rollback && InAnyTransaction()) transaction_lost_ = true;
}

void ConnectionState::ReplaceLink() {
  // The dead link is let go only once the fresh one has connected, so that a driver manager that
  // pools connections itself cannot hand the same one back.
  const std::unique_ptr<Link> dead = std::move(link_);
  reused_ = false;
  broken_ = true;  // until a fresh one is there: a connection that cannot open again is lost
  link_ = OpenLink(odbc_string_, file_database_, options_.timeout, secrets_,
                   options_.statement_rollback);
  broken_ = false;
  // Nothing had run on the dead link: what its failed first statement undid was nothing.
  transaction_lost_ = false;
  if ((in_transaction_ || row_holders_ > 0 || idle_hold_) &&
      !SQL_SUCCEEDED(SetAutocommit(link_->dbc, false))) {
    throw Failure(SQL_HANDLE_DBC, link_->dbc, "cannot begin a transaction", false);
  }
}

bool ConnectionState::Lost(SQLSMALLINT handle_type, SQLHANDLE handle) const {
  return odbc::IsConnectionLoss(handle_type, handle) || (link_ && ConnectionDead(link_->dbc));
}

base::Error ConnectionState::Failure(SQLSMALLINT handle_type, SQLHANDLE handle,
                                     const std::string& what, bool timed_out) {
  if (timed_out) {
    broken_ = true;
    return NoAnswerError(what, options_.timeout);
  }
  if (Lost(handle_type, handle)) broken_ = true;
  base::Error error = odbc::DiagnosticsError(handle_type, handle, what, secrets_);
  // A statement the server or the driver ended for running longer than its time is a timeout,
  // whatever native number the driver gives it; its connection stays usable.
  if (handle_type == SQL_HANDLE_STMT && IsTimeoutState(odbc::FirstSqlState(handle_type, handle))) {
    return base::Error(base::kTimeoutExpired, error.description());
  }
  return error;
}

uint64_t ConnectionState::HoldRows() {
  if (!link_) throw Closed();
  if (idle_hold_) {
    idle_hold_ = false;  // the rows are held in the transaction still open
  } else if (row_holders_ == 0 && !in_transaction_) {
    WatchedCall call(socket(), call_timeout());
    if (!SQL_SUCCEEDED(SetAutocommit(link_->dbc, false))) {
      const bool timed_out = call.Finish();
      throw Failure(SQL_HANDLE_DBC, link_->dbc, "cannot begin a transaction", timed_out);
    }
  }
  ++row_holders_;
  return hold_generation_;
}

void ConnectionState::ReleaseRows(uint64_t hold) {
  if (!link_ || !RowsHeld(hold)) return;
  if (--row_holders_ > 0 || in_transaction_) return;
  if (options_.late_lock_release && !hold_changed_) {
    idle_hold_ = true;
    return;
  }
  EndRowsTransaction(/*commit=*/true);
}

void ConnectionState::PrepareChange() {
  if (idle_hold_) EndRowsTransaction(/*commit=*/true);
  if (row_holders_ > 0) hold_changed_ = true;
}

void ConnectionState::ReleaseRowsQuietly(uint64_t hold) noexcept {
  if (!link_ || !RowsHeld(hold)) return;
  if (--row_holders_ > 0 || in_transaction_) return;
  ++hold_generation_;
  hold_changed_ = false;
  const bool lost = std::exchange(transaction_lost_, false);
  WatchedCall call(socket(), call_timeout());
  // Whatever is left unfinished here, the link does not go back to the pool with it.
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link_->dbc, lost ? SQL_ROLLBACK : SQL_COMMIT)) ||
      !SQL_SUCCEEDED(SetAutocommit(link_->dbc, true)) || call.Finish()) {
    broken_ = true;
  }
}

void ConnectionState::EndRowsTransaction(bool commit) {
  ++hold_generation_;  // every hold ends with the transaction
  hold_changed_ = false;
  idle_hold_ = false;
  // What a failed statement undid cannot be committed: the transaction only ends.
  const bool lost = std::exchange(transaction_lost_, false);
  const bool wanted_commit = commit;
  if (lost) commit = false;
  SQLHDBC dbc = link_->dbc;
  WatchedCall call(socket(), call_timeout());
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK))) {
    const bool timed_out = call.Finish();
    base::Error error = Failure(
        SQL_HANDLE_DBC, dbc,
        commit ? "cannot commit the transaction" : "cannot roll back the transaction", timed_out);
    if (!broken_) {
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
      SetAutocommit(dbc, true);
    }
    throw error;
  }
  if (!SQL_SUCCEEDED(SetAutocommit(dbc, true))) {
    const bool timed_out = call.Finish();
    throw Failure(SQL_HANDLE_DBC, dbc, "cannot restore autocommit", timed_out);
  }
  if (call.Finish()) broken_ = true;
  if (lost && wanted_commit) {
    throw base::Error(base::kOperationFailed,
                      "cannot commit: a statement that failed in the transaction undid it");
  }
}

void ConnectionState::BeginTransaction() {
  if (!link_) throw Closed();
  if (in_transaction_) throw base::Error(base::kOperationFailed, "a transaction is open already");
  if (row_holders_ > 0) {
    throw base::Error(base::kOperationFailed,
                      "a transaction cannot begin while a row set holds rows");
  }
  if (idle_hold_) {  // it goes on in the transaction still open, which changed nothing
    idle_hold_ = false;
    in_transaction_ = true;
    return;
  }
  WatchedCall call(socket(), call_timeout());
  if (!SQL_SUCCEEDED(SetAutocommit(link_->dbc, false))) {
    const bool timed_out = call.Finish();
    throw Failure(SQL_HANDLE_DBC, link_->dbc, "cannot begin a transaction", timed_out);
  }
  in_transaction_ = true;
}

void ConnectionState::CommitTransaction() { EndTransaction(/*commit=*/true, "commit"); }

void ConnectionState::RollbackTransaction() { EndTransaction(/*commit=*/false, "roll back"); }

void ConnectionState::EndTransaction(bool commit, const char* what) {
  if (!link_) throw Closed();
  if (!in_transaction_) {
    throw base::Error(base::kOperationFailed,
                      std::string("cannot ") + what + ": no transaction is open");
  }
  in_transaction_ = false;
  row_holders_ = 0;
  EndRowsTransaction(commit);
}

SQLHSTMT ConnectionState::TakeStatementHandle() noexcept {
  if (!link_) return SQL_NULL_HSTMT;
  SQLHSTMT handle = link_->idle_statement;
  link_->idle_statement = SQL_NULL_HSTMT;
  return handle;
}

void ConnectionState::KeepStatementHandle(SQLHSTMT handle) noexcept {
  if (link_ && link_->idle_statement == SQL_NULL_HSTMT) {
    link_->idle_statement = handle;
  } else {
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
}

bool ConnectionState::reuses_prepared() const { return link_ && link_->keeps_prepared; }

SQLHSTMT ConnectionState::TakePreparedHandle(const std::string& sql) noexcept {
  if (!link_) return SQL_NULL_HSTMT;
  std::vector<std::pair<std::string, SQLHSTMT>>& kept = link_->prepared;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->first != sql) continue;
    const SQLHSTMT handle = it->second;
    kept.erase(it);
    return handle;
  }
  return SQL_NULL_HSTMT;
}

void ConnectionState::KeepPreparedHandle(const std::string& sql, SQLHSTMT handle) {
  // A file database or a page runs a handful of statements again and again; more are passing
  // ones.
  constexpr size_t kMostKept = 16;
  std::vector<std::pair<std::string, SQLHSTMT>>* kept = link_ ? &link_->prepared : nullptr;
  const bool known = kept != nullptr && std::any_of(kept->begin(), kept->end(),
                                                    [&](const auto& p) { return p.first == sql; });
  if (kept == nullptr || known) {
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
    return;
  }
  if (kept->size() >= kMostKept) {
    SQLFreeHandle(SQL_HANDLE_STMT, kept->front().second);
    kept->erase(kept->begin());
  }
  kept->emplace_back(sql, handle);
}

void ConnectionState::ForgetPreparedHandles() noexcept {
  if (!link_) return;
  for (const auto& [sql, handle] : link_->prepared) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  link_->prepared.clear();
}

void ConnectionState::Close() {
  if (!link_) return;
  SQLHDBC dbc = link_->dbc;
  // The next user gets the link exactly as it is left: no open transaction, autocommit on. A row
  // set still holding rows at this point loses its unsaved work, as does an open transaction.
  // A link to a server whose socket could not be told (another one opened at the same moment)
  // has no watch on its calls: it serves this one user only.
  bool clean = !broken_ && (file_database_ || link_->socket || link_->cancels_statements ||
                            !link_->file.empty() || std::string(link_->dialect->name) == "sqlite");
  if (clean) {
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, SQL_IS_UINTEGER, nullptr);
    if (row_holders_ > 0 || in_transaction_ || autocommit != SQL_AUTOCOMMIT_ON) {
      WatchedCall call(socket(), call_timeout());
      clean = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)) &&
              SQL_SUCCEEDED(SetAutocommit(dbc, true));
      if (call.Finish()) clean = false;
    }
  }
  row_holders_ = 0;
  in_transaction_ = false;
  ++hold_generation_;
  hold_changed_ = false;
  idle_hold_ = false;
  transaction_lost_ = false;
  reused_ = false;
  started_ = false;
  broken_ = false;
  std::unique_ptr<Link> link = std::move(link_);
  if (clean) LinkPool::Process().Give(family_, version_, std::move(link));
}

Connection::Connection(const std::string& connection_string, const ConnectionOptions& options)
    : state_(std::make_unique<ConnectionState>(connection_string, options)) {}

Connection::~Connection() = default;

long Connection::Execute(const std::string& sql, const std::vector<base::Value>& params) {
  return state_->Execute(sql, params);
}

const std::string& Connection::dbms_name() const { return state_->dbms_name(); }

const Dialect& Connection::dialect() const { return state_->dialect(); }

std::string Connection::CurrentTimestampSql() const {
  return state_->dialect().current_timestamp_sql;
}

void Connection::BeginTransaction() { state_->BeginTransaction(); }

void Connection::CommitTransaction() { state_->CommitTransaction(); }

void Connection::RollbackTransaction() { state_->RollbackTransaction(); }

bool Connection::in_transaction() const { return state_->in_transaction(); }

void Connection::Close() { state_->Close(); }

bool Connection::is_open() const { return state_->is_open(); }

bool Connection::lost() const { return state_->lost(); }

void StopWaitingForDatabases(std::chrono::milliseconds grace) {
  StatementWatch::Process().Stop(grace);
}

}  // namespace stores
