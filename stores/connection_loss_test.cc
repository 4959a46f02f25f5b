#include "stores/connection_loss.h"

#include <gtest/gtest.h>

namespace stores {
namespace {

struct LossCase {
  const char* sqlstate;
  const char* message;
  bool lost;
};

TEST(ConnectionLossTest, TellsALostConnectionFromAFailedStatement) {
  const LossCase cases[] = {
      // The connection classes, whatever the message.
      {"08S01", "communication link failure", true},
      {"08001", "could not connect to server", true},
      {"08003", "connection does not exist", true},
      // The server ended the session: a shutdown, or a crash of another backend.
      {"57P01", "terminating connection due to administrator command", true},
      {"57P02", "terminating connection because of crash of another server process", true},
      // The socket closed under psqlODBC: an immediate restart, a failover.
      {"HY000",
       "server closed the connection unexpectedly This probably means the server terminated "
       "abnormally before or while processing the request.",
       true},
      {"HY000", "no connection to the server", true},
      {"HY000", "could not receive data from server: Connection reset by peer", true},
      // Failures that leave the connection as it was.
      {"HY000", "ERROR: relation \"serv\" does not exist", false},
      {"42P01", "relation \"serv\" does not exist", false},
      {"57014", "canceling statement due to statement timeout", false},
      {"57P03", "the database system is starting up", false},
      {"40001", "could not serialize access", false},
      {"HYT00", "timeout expired", false},
      {"", "", false},
      // The text counts only under the general state, where drivers put it.
      {"42000", "no connection to the server", false},
  };
  for (const LossCase& c : cases) {
    EXPECT_EQ(IsConnectionLossRecord(c.sqlstate, c.message), c.lost)
        << c.sqlstate << " " << c.message;
  }
}

}  // namespace
}  // namespace stores
