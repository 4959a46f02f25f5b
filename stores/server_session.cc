#include "stores/server_session.h"

#include <algorithm>
#include <string_view>
#include <thread>
#include <vector>

#include "stores/connection_state.h"

namespace stores {
namespace {

// The state of a transaction, by its id: "in progress", "committed" or "aborted".
constexpr char kStatus[] = "txid_status(CAST(? AS bigint))";

}  // namespace

std::string SessionColumns(const Dialect& dialect) {
  if (std::string_view(dialect.name) != "postgres") return "";
  return "pg_backend_pid() AS kavro_session_process, "
         "CAST(txid_current() AS text) AS kavro_session_transaction";
}

ServerSession SessionOf(const RowSet& rows) {
  return ServerSession{rows.Field("kavro_session_process"),
                       rows.Field("kavro_session_transaction").ToText()};
}

bool AnswerLost(Connection& connection) { return ConnectionState::Of(connection).broken(); }

bool EndSession(Connection& fresh, const ServerSession& session,
                std::chrono::steady_clock::time_point deadline) {
  const base::Value transaction(session.transaction);
  {
    // While the transaction is in progress its process runs it: the id names no other session.
    RowSet ended(fresh,
                 std::string("SELECT pg_terminate_backend(?) AS ended WHERE ") + kStatus +
                     " = 'in progress'",
                 {session.process, transaction}, CursorKind::kStatic, LockKind::kReadOnly);
    ended.Close();
  }
  // The server ends a session at its next chance to (at once for one that waits); the process
  // then ends its transaction, one way or the other.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    RowSet state(fresh, std::string("SELECT ") + kStatus + " AS status", {transaction},
                 CursorKind::kStatic, LockKind::kReadOnly);
    const bool over = state.Field("status").ToText() != "in progress";
    state.Close();
    if (over) return true;
    if (std::chrono::steady_clock::now() + pause > deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace stores
