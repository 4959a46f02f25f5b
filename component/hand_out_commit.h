// The commit of a hand-out's charge and log row, whose outcome the page must know before it
// answers: a member charged must get the address, one not charged must not. When the COMMIT's
// answer is lost (the server did not answer in time, or the connection broke), the transaction
// may have taken effect or not, and may still be about to; the page then ends the server session
// that runs it, from a fresh connection, and once the transaction is over asks whether the log
// row is there. Where the database cannot tell a session (SQLite, in the process itself, has no
// lost answer), a failed commit is a failure as it stands.
//
// Thread rule: that of the connection, the calling thread's alone.
#ifndef KAVRO_COMPONENT_HAND_OUT_COMMIT_H_
#define KAVRO_COMPONENT_HAND_OUT_COMMIT_H_

#include <optional>
#include <string>

#include "base/value.h"
#include "stores/connection.h"
#include "stores/server_session.h"
#include "stores/transaction.h"

namespace component {

// What tells whether a hand-out's transaction took effect: the id its log row was given, and the
// session and transaction that wrote it.
struct HandOutMark {
  base::Value log_id;
  stores::ServerSession session;
};

// Commits `transaction` on `connection`. Returns once the hand-out is known to be committed,
// within twice `options.timeout` of the call (and three seconds when that is one). Throws
// base::Error when it is known not to be (the commit's own error), or when that cannot be learned
// in time; the connection is then closed. `mark` is empty where the database cannot tell.
void CommitHandOut(stores::Connection& connection, stores::Transaction& transaction,
                   const std::optional<HandOutMark>& mark, const std::string& connection_string,
                   const stores::ConnectionOptions& options);

}  // namespace component

#endif  // KAVRO_COMPONENT_HAND_OUT_COMMIT_H_
