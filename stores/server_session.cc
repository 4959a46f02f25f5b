#include "stores/server_session.h"

#include <thread>

#include "stores/connection_state.h"

namespace stores {
namespace {

// The start of a session as exact text, whatever the time zone and date style of the session
// that reads it.
constexpr char kStartText[] = "CAST(EXTRACT(EPOCH FROM backend_start) AS text)";

}  // namespace

std::string SessionColumns(const Dialect& dialect) {
  if (std::string_view(dialect.name) != "postgres") return "";
  return std::string("pg_backend_pid() AS kavro_session_process, (SELECT ") + kStartText +
         " FROM pg_stat_get_activity(pg_backend_pid())) AS kavro_session_started";
}

ServerSession SessionOf(const RowSet& rows) {
  return ServerSession{rows.Field("kavro_session_process"),
                       rows.Field("kavro_session_started").ToText()};
}

bool AnswerLost(Connection& connection) { return ConnectionState::Of(connection).broken(); }

bool EndSession(Connection& fresh, const ServerSession& session,
                std::chrono::steady_clock::time_point deadline) {
  const std::string same =
      std::string(" FROM pg_stat_get_activity(?) WHERE ") + kStartText + " = ?";
  const std::vector<base::Value> params{session.process, base::Value(session.started)};
  {
    RowSet ended(fresh, "SELECT pg_terminate_backend(pid) AS ended" + same, params,
                 CursorKind::kStatic, LockKind::kReadOnly);
    ended.Close();
  }
  // The server ends a session at its next chance to (at once for one that waits); the process
  // then leaves, its transaction done one way or the other.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    RowSet left(fresh, "SELECT COUNT(*) AS sessions" + same, params, CursorKind::kStatic,
                LockKind::kReadOnly);
    const bool gone = left.Field("sessions").AsNumber() == 0;
    left.Close();
    if (gone) return true;
    if (std::chrono::steady_clock::now() + pause > deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace stores
