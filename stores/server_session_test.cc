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

ServerSession SessionOfConnection(Connection& connection) {
  RowSet rows(connection, "SELECT " + SessionColumns(connection.dialect()), {}, CursorKind::kStatic,
              LockKind::kReadOnly);
  ServerSession session = SessionOf(rows);
  rows.Close();
  return session;
}

TEST(ServerSession, EndsTheSessionItNamesAndNoOther) {
  testsupport::ResetCentralDatabase(testsupport::Backend::kPg, testsupport::ProcessDir());
  Connection page(Central());
  ASSERT_FALSE(SessionColumns(page.dialect()).empty());
  const ServerSession session = SessionOfConnection(page);
  Transaction open(page);
  page.Execute("INSERT INTO errdata (neirong) VALUES ('written, never committed')");

  Connection fresh(Central());
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  // The same process id with another start names a session that is gone: nothing is ended.
  EXPECT_TRUE(EndSession(fresh, ServerSession{session.process, session.started + "1"}, deadline));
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
  EXPECT_EQ(left.Field("v").AsNumber(), 0);  // its transaction was undone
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
