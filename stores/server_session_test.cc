// Ending a session of the server from a fresh connection, on PostgreSQL.
#include "stores/server_session.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/error.h"
#include "stores/transaction.h"
#include "tests/support/test_env.h"

namespace stores {
namespace {

using std::chrono::seconds;

std::string Central() { return testsupport::CentralConnectionString(testsupport::Backend::kPg); }

// Read inside the connection's transaction, which the insert makes a writing one.
ServerSession SessionOfConnection(Connection& connection) {
  RowSet rows(connection,
              "INSERT INTO errdata (neirong) VALUES ('written') RETURNING " +
                  SessionColumns(connection.dialect()),
              {}, CursorKind::kStatic, LockKind::kReadOnly);
  ServerSession session = SessionOf(rows);
  rows.Close();
  return session;
}

TEST(ServerSession, EndsTheSessionItNamesAndNoOther) {
  testsupport::ResetCentralDatabase(testsupport::Backend::kPg, testsupport::ProcessDir());
  Connection page(Central());
  ASSERT_FALSE(SessionColumns(page.dialect()).empty());
  // A transaction of the session's that is over: the process id then names a session that no
  // longer runs it, and nothing is ended.
  ServerSession earlier;
  {
    Transaction committed(page);
    earlier = SessionOfConnection(page);
    committed.Commit();
  }
  Transaction open(page);
  const ServerSession session = SessionOfConnection(page);
  EXPECT_EQ(session.process.ToText(), earlier.process.ToText());
  EXPECT_NE(session.transaction, earlier.transaction);

  Connection fresh(Central());
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  EXPECT_TRUE(EndSession(fresh, earlier, deadline));
  EXPECT_EQ(page.Execute("INSERT INTO errdata (neirong) VALUES ('still here')"), 1);

  EXPECT_TRUE(EndSession(fresh, session, deadline));
  try {
    page.Execute("SELECT 1");
    ADD_FAILURE() << "the session still answers";
  } catch (const base::Error&) {
    EXPECT_TRUE(AnswerLost(page));
  }
  RowSet left(fresh, "SELECT COUNT(*) AS v FROM errdata", {}, CursorKind::kStatic,
              LockKind::kReadOnly);
  EXPECT_EQ(left.Field("v").AsNumber(), 1);  // the one committed; the open one was undone
  left.Close();
  EXPECT_TRUE(EndSession(fresh, session, deadline));  // gone already
}

TEST(ServerSession, AFailureWithTheServersAnswerIsNoLostAnswer) {
  Connection connection(Central());
  EXPECT_THROW(connection.Execute("SELECT no_such_column FROM serv"), base::Error);
  EXPECT_FALSE(AnswerLost(connection));
}

}  // namespace
}  // namespace stores
