// Link: one open ODBC connection and what the record-store layer learned about it when it opened
// (the database's name and dialect, the socket it talks over). Connection borrows a link for the
// time it is open; LinkPool keeps it between two opens. A link is used by one thread at a time;
// OpenLink may be called from any thread.
#ifndef KAVRO_STORES_LINK_H_
#define KAVRO_STORES_LINK_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "stores/dialect.h"
#include "stores/odbc_api.h"
#include "stores/open_sockets.h"

namespace stores {

struct Link {
  Link() = default;
  ~Link();  // disconnects
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  SQLHDBC dbc = SQL_NULL_HDBC;
  std::string dbms_name;
  const Dialect* dialect = nullptr;
  std::string database_identity;   // see DatabaseIdentity
  std::optional<SocketId> socket;  // the socket to the server, where it could be told
  // A server whose socket cannot be broken (kSocketsCanBeBroken): a call that waits too long is
  // ended by cancelling its statement.
  bool cancels_statements = false;
  // For a SQLite database: its file and that file's identity when the link opened (file_stamp.h).
  // A link to a file since replaced by another at the same path must not be used again.
  std::string file;
  std::string file_identity;
  std::chrono::steady_clock::time_point idle_since;  // set by the pool
  // Where the server ends the session's long statements itself (psqlODBC), the timeout it was
  // told; zero: statements carry their own (SQL_ATTR_QUERY_TIMEOUT).
  bool timeout_by_session = false;
  std::chrono::milliseconds session_timeout{0};
  // A statement that fails inside a transaction undoes the whole transaction (OpenLink's
  // statement_rollback false, where the driver can be told so).
  bool transaction_rollback = false;
  // A statement handle kept from one statement to the next (ConnectionState::TakeStatementHandle),
  // closed and with nothing bound; it stays with the link in the pool.
  SQLHSTMT idle_statement = SQL_NULL_HSTMT;
  // The link's statements, each prepared once and kept, closed and with nothing bound, for the
  // next run of the same text (ConnectionState::TakePreparedHandle), the latest used last: on a
  // file database, whose driver's preparation costs as much as the run, and where the server
  // prepares them (DriverTraits::server_prepares). They stay with the link in the pool, which
  // hands a file database's link out again only while its file is unchanged, so that no kept
  // statement outlives a change of its tables; a server plans a kept statement again itself when
  // its tables change.
  bool keeps_prepared = false;
  std::vector<std::pair<std::string, SQLHSTMT>> prepared;
};

// The failure of a call that found the link's server gone (connection_loss.h, or the driver's
// dead-connection attribute): the link cannot be used again, but nothing ran on it.
class LinkLost : public base::Error {
 public:
  explicit LinkLost(const base::Error& failure)
      : base::Error(failure.number(), failure.description()) {}
};

// The driver's own word that the connection `dbc` is dead (SQL_ATTR_CONNECTION_DEAD).
bool ConnectionDead(SQLHDBC dbc);

// Tells the server of a link whose timeout is the session's to end statements that run longer
// than `timeout`, unless it was told so already. Throws LinkLost when the link's server is gone,
// Error (kTimeoutExpired) when it did not answer within `timeout`, and Error for anything else,
// naming none of `secrets`.
void SetSessionTimeout(Link& link, std::chrono::milliseconds timeout,
                       const std::vector<std::string>& secrets);

// True while the link still reaches the file it opened (always for a server database).
bool StillReachesItsFile(const Link& link);

// Opens `odbc_string`. `timeout` bounds the wait for the server to accept the login (for a
// network database; a file database has none). Without `statement_rollback` a driver that can
// undo a whole transaction on a failed statement instead of its statement alone is told to
// (which takes a second login, the first one having told which driver it is). A new connection
// whose first statement finds its server gone (one the driver manager's own pool kept from
// before a crash or a restart of the server) is replaced by another, once. Throws Error, naming
// none of `secrets`.
std::unique_ptr<Link> OpenLink(const std::string& odbc_string, bool file_database,
                               std::chrono::seconds timeout,
                               const std::vector<std::string>& secrets,
                               bool statement_rollback = true);

}  // namespace stores

#endif  // KAVRO_STORES_LINK_H_
