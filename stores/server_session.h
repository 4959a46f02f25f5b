// The server session that a connection's statements run in, for a caller whose COMMIT got no
// answer (the server did not answer in time, or the connection broke) and who must learn what
// became of the transaction rather than guess. While the transaction is in progress it may still
// take effect or not; once it is over it has done one or the other for good, and a fresh
// connection can look for what it wrote. The session is told by the server's process id and the
// id of the transaction, read by a statement of the transaction itself; from a fresh connection
// the session is ended only while that transaction is still in progress in it (so a process id
// that already names a newer session is never ended), by the server's own means of ending a
// session of the same role. PostgreSQL has all of this; elsewhere SessionColumns is empty, and a
// failed COMMIT stays a failure.
//
// Plain functions; each uses the connection it is given, from the thread that holds it.
#ifndef KAVRO_STORES_SERVER_SESSION_H_
#define KAVRO_STORES_SERVER_SESSION_H_

#include <chrono>
#include <string>

#include "base/value.h"
#include "stores/connection.h"
#include "stores/dialect.h"
#include "stores/row_set.h"

namespace stores {

struct ServerSession {
  base::Value process;      // the server process's id
  std::string transaction;  // the id of the transaction the statement ran in, as text
};

// What a statement inside a transaction gives back to tell its session, as select-list items
// (after RETURNING in a change); empty where the database cannot end a session from another one.
std::string SessionColumns(const Dialect& dialect);

// The session told by the current row of `rows`, a result that holds SessionColumns.
ServerSession SessionOf(const RowSet& rows);

// Whether the last call on `connection` that failed did so without the server's answer: it lost
// the connection, or stopped waiting for it. The connection is then not used again.
bool AnswerLost(Connection& connection);

// On `fresh`, another connection to the same database: ends `session` if its transaction is
// still in progress, and waits until that transaction is over, until `deadline` at most. True
// when it is over (or was before). Throws Error when `fresh` fails.
bool EndSession(Connection& fresh, const ServerSession& session,
                std::chrono::steady_clock::time_point deadline);

}  // namespace stores

#endif  // KAVRO_STORES_SERVER_SESSION_H_
