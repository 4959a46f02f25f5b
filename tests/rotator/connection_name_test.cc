// The rotation programs' connections show their program's name on the PostgreSQL server.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/rotator/site.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace rotatortest {
namespace {

using std::chrono::seconds;

TEST(ConnectionName, TheCentralConnectionShowsTheProgram) {
  if (testsupport::CurrentBackend() != testsupport::Backend::kPg) {
    GTEST_SKIP() << "application_name is PostgreSQL's";
  }
  Site site("kavrosync");
  const std::string real = site.ServerFolder("real1", /*with_users=*/true);
  site.AddStreamingServer("real1", real, 100, "/films");
  site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
  auto child = site.Start();
  child->Signal(SIGUSR1);
  ASSERT_TRUE(
      WaitUntil([&] { return site.ReadServ(1).servencryptpwd != "old-password"; }, seconds(20)))
      << child->Stderr();
  // The pass keeps its connection for the next one: it stays on the server, named.
  stores::Connection central(testsupport::CentralConnectionString(testsupport::Backend::kPg));
  const auto named = [&] {
    stores::RowSet rows(
        central, "SELECT COUNT(*) AS n FROM pg_stat_activity WHERE application_name = ?",
        {base::Value("kavrosync")}, stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    return rows.Field("n").AsNumber();
  };
  EXPECT_GE(named(), 1);
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0);
  central.Close();
}

}  // namespace
}  // namespace rotatortest
