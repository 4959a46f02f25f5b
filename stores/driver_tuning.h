// Driver tuning: what the record-store layer changes in a driver's own defaults once a connection
// is open, for the driver the connection turns out to use (its SQL_DRIVER_NAME), so that no other
// driver ever sees an option meant for one. Called on the thread that holds the connection.
#ifndef KAVRO_STORES_DRIVER_TUNING_H_
#define KAVRO_STORES_DRIVER_TUNING_H_

#include <chrono>
#include <string>

#include "stores/odbc_api.h"

namespace stores::odbc {

// What the layer knows of the driver behind a connection once it is tuned.
struct DriverTraits {
  // The driver's statement timeout (SQL_ATTR_QUERY_TIMEOUT) is a setting of the server's session
  // that it sets before and resets after every statement, two round trips each: the session's
  // own setting does the same once per connection (SessionTimeoutSql).
  bool timeout_by_session = false;
  // What a connection string adds for the driver to undo the whole transaction when one of its
  // statements fails, as the database itself does, instead of setting a savepoint before every
  // statement to undo that one alone; empty where the driver has no such setting or the string
  // chooses itself.
  std::string transaction_rollback_option;
  // The server prepares the connection's statements, so that one prepared once and run again
  // sends only its values: the layer keeps them (TuneDriver's `keep_prepared`).
  bool server_prepares = false;
};

// Applies the layer's settings for the driver behind the open connection `dbc`, leaving alone
// each one that `connection_string` gives itself. A setting the driver refuses is left at the
// driver's default: it only makes the connection slower. `keep_prepared`: the layer will keep the
// connection's statements prepared and run them again, and its transactions set no savepoints.
DriverTraits TuneDriver(SQLHDBC dbc, const std::string& connection_string, bool keep_prepared);

// The statement that makes the server end any statement of the session that runs longer than
// `timeout` (for a driver whose traits say timeout_by_session). The server is told a little less,
// a tenth and at most a second: a statement it ends itself (one waiting for a row another
// session holds) fails alone and leaves the connection usable, while the statement watch, which
// ends a wait at `timeout` by breaking the connection, is left for a server that does not answer.
std::string SessionTimeoutSql(std::chrono::milliseconds timeout);

}  // namespace stores::odbc

#endif  // KAVRO_STORES_DRIVER_TUNING_H_
