#include "stores/driver_tuning.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "stores/connection_string.h"
#include "stores/odbc.h"
#include "stores/odbc_calls.h"

namespace stores::odbc {

namespace {

// psqlODBC's own connection attribute for its UseServerSidePrepare option (psqlodbc.h).
constexpr SQLINTEGER kPsqlodbcServerSidePrepare = 65540;

std::string DriverName(SQLHDBC dbc) {
  std::string name;
  if (!SQL_SUCCEEDED(InfoText(dbc, SQL_DRIVER_NAME, &name))) return std::string();
  return name;
}

// psqlODBC prepares each statement on the server by default and then sends every BEGIN, and
// inside a transaction every statement's SAVEPOINT, as a message of its own: a round trip each.
// Without server-side preparation it sends a statement as one simple query, with the bound
// parameters written in as literals that it quotes itself for the server's settings, and puts
// the BEGIN and the SAVEPOINT into that same message: one round trip per statement, each parsed
// and planned by the server again. Where the layer keeps its statements prepared and runs them
// again (`keep_prepared`: a connection whose transactions set no savepoints), preparation on the
// server pays: a kept statement then costs one round trip that sends only its values, and the
// server plans it once. True when the server prepares the connection's statements.
bool TunePsqlodbc(SQLHDBC dbc, const std::string& connection_string, bool keep_prepared) {
  if (SetsAnyKey(connection_string, {"useserversideprepare", "c8"})) return false;
  const SQLRETURN rc =
      SetConnectionAttribute(dbc, kPsqlodbcServerSidePrepare, keep_prepared ? 1 : 0);
  return keep_prepared && SQL_SUCCEEDED(rc);
}

}  // namespace

DriverTraits TuneDriver(SQLHDBC dbc, const std::string& connection_string, bool keep_prepared) {
  // The library's file name: psqlodbcw.so, psqlodbca.so, PSQLODBC35W.DLL, ...
  if (!base::StartsWithNoCase(DriverName(dbc), "psqlodbc")) return {};
  const bool server_prepares = TunePsqlodbc(dbc, connection_string, keep_prepared);
  // psqlODBC's level of rollback on errors is the suffix of its protocol setting: 1, the
  // transaction (2, its default, sets the savepoints).
  const bool chooses = SetsAnyKey(connection_string, {"protocol", "a1"});
  return {.timeout_by_session = true,
          .transaction_rollback_option = chooses ? "" : "Protocol=7.4-1;",
          .server_prepares = server_prepares};
}

std::string SessionTimeoutSql(std::chrono::milliseconds timeout) {
  const auto earlier = std::min(timeout / 10, std::chrono::milliseconds(1000));
  return "SET statement_timeout = " + std::to_string((timeout - earlier).count());
}

}  // namespace stores::odbc
