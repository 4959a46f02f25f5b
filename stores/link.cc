#include "stores/link.h"

#include <algorithm>
#include <condition_variable>
#include <optional>

#include "base/error.h"
#include "base/mutex.h"
#include "stores/connection_string.h"
#include "stores/driver_tuning.h"
#include "stores/file_stamp.h"
#include "stores/odbc.h"
#include "stores/odbc_calls.h"
#include "stores/statement_watch.h"

namespace stores {

namespace {

// Which socket a new connection uses is told by the one socket that is new once the driver has
// connected, so connections open one at a time. The turn is waited for no longer than the login
// itself may take: a connection stuck on a server that does not answer holds it that long.
class ConnectTurn {
 public:
  static ConnectTurn& Process() {
    static ConnectTurn turn;
    return turn;
  }

  bool Take(std::chrono::steady_clock::time_point deadline) EXCLUDES(mutex_) {
    base::MutexLock lock(mutex_);
    while (busy_) {
      if (freed_.wait_until(mutex_, deadline) == std::cv_status::timeout && busy_) return false;
    }
    busy_ = true;
    return true;
  }

  void Give() EXCLUDES(mutex_) {
    {
      base::MutexLock lock(mutex_);
      busy_ = false;
    }
    freed_.notify_one();
  }

 private:
  base::Mutex mutex_;
  std::condition_variable_any freed_;
  bool busy_ GUARDED_BY(mutex_) = false;
};

// The connect of a network database, learning its socket on the way. The turn and the login
// together take no longer than `timeout`.
SQLRETURN ConnectLearningSocket(SQLHDBC dbc, const std::string& odbc_string,
                                std::chrono::seconds timeout, std::optional<SocketId>* socket) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + timeout;
  ConnectTurn& turn = ConnectTurn::Process();
  if (!turn.Take(deadline)) {
    throw base::Error(base::kTimeoutExpired,
                      "cannot connect to the database: [HYT01] no answer within " +
                          std::to_string(timeout.count()) + " s");
  }
  const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - steady_clock::now());
  odbc::SetConnectionAttribute(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                               static_cast<SQLULEN>(std::max<long long>(1, left.count())));
  const std::vector<SocketId> before = OutgoingStreamSockets();
  WatchedCall login(before);
  const SQLRETURN rc = odbc::DriverConnect(dbc, odbc_string);
  const bool stopped = login.Finish();
  if (SQL_SUCCEEDED(rc)) *socket = TheNewSocket(before, OutgoingStreamSockets());
  turn.Give();
  if (stopped) {
    if (SQL_SUCCEEDED(rc)) SQLDisconnect(dbc);
    throw NoAnswerError("cannot connect to the database", timeout);
  }
  return rc;
}

// The file of a SQLite database's main schema ("" for one in memory).
std::string SqliteFile(SQLHDBC dbc, const Dialect& dialect,
                       const std::vector<std::string>& secrets) {
  odbc::Statement list(dbc, secrets);
  if (!list.TryExecute("PRAGMA database_list", {}, dialect.datetime_param)) return "";
  const std::vector<odbc::Column> columns = list.Columns(/*with_base_names=*/false);
  while (columns.size() >= 3 && list.Fetch()) {
    if (list.Get(1, columns[1].type).ToText() == "main")
      return list.Get(2, columns[2].type).ToText();
  }
  return "";
}

// Allocates a connection handle and logs in with `odbc_string`; throws Error, naming none of
// `secrets`.
SQLHDBC Connect(const std::string& odbc_string, bool file_database, std::chrono::seconds timeout,
                const std::vector<std::string>& secrets, std::optional<SocketId>* socket) {
  SQLHENV env = odbc::Environment();
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    odbc::ThrowDiagnostics(SQL_HANDLE_ENV, env, "cannot allocate a connection", secrets);
  }
  SQLRETURN rc = SQL_ERROR;
  try {
    if (file_database) {
      rc = odbc::DriverConnect(dbc, odbc_string);
    } else {
      rc = ConnectLearningSocket(dbc, odbc_string, timeout, socket);
    }
  } catch (...) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw;
  }
  if (!SQL_SUCCEEDED(rc)) {
    base::Error error =
        odbc::DiagnosticsError(SQL_HANDLE_DBC, dbc, "cannot connect to the database", secrets);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw error;
  }
  return dbc;
}

// OpenLink up to its session's first statement.
std::unique_ptr<Link> ConnectedLink(const std::string& odbc_string, bool file_database,
                                    std::chrono::seconds timeout,
                                    const std::vector<std::string>& secrets,
                                    bool statement_rollback) {
  auto link = std::make_unique<Link>();
  link->dbc = Connect(odbc_string, file_database, timeout, secrets, &link->socket);
  odbc::DriverTraits traits = odbc::TuneDriver(link->dbc, odbc_string, /*keep_prepared=*/false);
  if (!statement_rollback && !traits.transaction_rollback_option.empty()) {
    const std::string told = odbc_string + traits.transaction_rollback_option;
    SQLDisconnect(link->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, link->dbc);
    link->dbc = SQL_NULL_HDBC;
    link->socket.reset();
    link->dbc = Connect(told, file_database, timeout, secrets, &link->socket);
    // Its transactions set no savepoints: its statements are kept prepared on the server.
    traits = odbc::TuneDriver(link->dbc, told, /*keep_prepared=*/true);
    link->transaction_rollback = true;
  }
  link->keeps_prepared = file_database || traits.server_prepares;
  SQLHDBC dbc = link->dbc;
  link->database_identity = DatabaseIdentity(odbc_string);
  link->timeout_by_session = traits.timeout_by_session;
  std::string dbms_name;
  if (SQL_SUCCEEDED(odbc::InfoText(dbc, SQL_DBMS_NAME, &dbms_name))) {
    link->dbms_name = std::move(dbms_name);
  }
  link->dialect = &DialectForDbms(link->dbms_name);
  link->cancels_statements =
      !kSocketsCanBeBroken && !file_database && std::string(link->dialect->name) != "sqlite";
  if (std::string(link->dialect->name) == "sqlite") {
    link->file = SqliteFile(dbc, *link->dialect, secrets);
    if (!link->file.empty()) link->file_identity = FileIdentity(link->file).value_or("");
  }
  if (file_database) {
    // The SQLite driver opens any file and finds out at the first statement whether it is a
    // database: find out now, so that a wrong file fails the opening.
    std::optional<base::Error> error;
    {
      odbc::Statement probe(dbc, secrets);
      if (!probe.TryExecute("SELECT count(*) FROM sqlite_master", {},
                            link->dialect->datetime_param)) {
        error = odbc::DiagnosticsError(SQL_HANDLE_STMT, probe.handle(),
                                       "the file is not a database", secrets);
      }
    }
    if (error) throw *error;  // the link disconnects as it goes
  }
  return link;
}

}  // namespace

bool StillReachesItsFile(const Link& link) {
  return link.file.empty() || FileIdentity(link.file) == link.file_identity;
}

Link::~Link() {
  if (dbc == SQL_NULL_HDBC) return;
  if (idle_statement != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, idle_statement);
  for (const auto& [sql, handle] : prepared) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

bool ConnectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(
             SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
         dead == SQL_CD_TRUE;
}

std::unique_ptr<Link> OpenLink(const std::string& odbc_string, bool file_database,
                               std::chrono::seconds timeout,
                               const std::vector<std::string>& secrets, bool statement_rollback) {
  std::unique_ptr<Link> link =
      ConnectedLink(odbc_string, file_database, timeout, secrets, statement_rollback);
  if (file_database) return link;
  try {
    SetSessionTimeout(*link, timeout, secrets);
    return link;
  } catch (const LinkLost&) {
    // The dead one is let go only once the fresh one has connected: the driver manager's pool
    // would hand the same one back.
    std::unique_ptr<Link> fresh =
        ConnectedLink(odbc_string, file_database, timeout, secrets, statement_rollback);
    SetSessionTimeout(*fresh, timeout, secrets);
    return fresh;
  }
}

void SetSessionTimeout(Link& link, std::chrono::milliseconds timeout,
                       const std::vector<std::string>& secrets) {
  if (!link.timeout_by_session || link.session_timeout == timeout) return;
  const std::string what = "cannot set the statement timeout";
  odbc::Statement statement(link.dbc, secrets);
  WatchedCall call(link.socket, timeout);
  const bool done =
      statement.TryExecute(odbc::SessionTimeoutSql(timeout), {}, link.dialect->datetime_param);
  if (call.Finish()) throw NoAnswerError(what, timeout);
  if (!done) {
    if (odbc::IsConnectionLoss(SQL_HANDLE_STMT, statement.handle()) || ConnectionDead(link.dbc)) {
      throw LinkLost(odbc::DiagnosticsError(SQL_HANDLE_STMT, statement.handle(), what, secrets));
    }
    statement.Fail(what);
  }
  link.session_timeout = timeout;
}

}  // namespace stores
