// The page host's stop, against a PostgreSQL of the test's own that it freezes: SIGTERM while
// pages wait on the database lets every page under way finish once the database answers again,
// each charged and logged once, and the host then ends with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/value.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/support/http_client.h"
#include "tests/support/private_pg.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace {

using std::chrono::seconds;

constexpr char kMemberPassword[] = "madeUp-Stop-Pw";
constexpr int kPagesUnderWay = 3;

class PageHostStopTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::WriteOdbcInst(testsupport::OdbcSysIniDir(), testsupport::Backend::kPg);
  }

  void SetUp() override {
    server_.ResetTables();
    stores::Connection db(server_.Central());
    db.Execute(
        "INSERT INTO serv (id, servername, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (1, 'ftp1', 'kavro1234567890', 'ftpPass1', '1', 'ftp://files.example.com/f')");
    db.Execute("INSERT INTO ziliao (id, num1, money1) VALUES (1, 0, 2)");
    for (int address = 1; address <= 2 * kPagesUnderWay; ++address) {
      db.Execute("INSERT INTO addr (id, filename, href_id, free) VALUES (?, ?, 1, 0)",
                 {address, "f" + std::to_string(address) + ".rm"});
    }
    db.Execute("INSERT INTO user_main (username, passwd, u_mox, money_num) VALUES (?, ?, 0, 100)",
               {"m1", kMemberPassword});
    db.Execute("INSERT INTO online (name1, servid) VALUES ('m1', 0)");
  }

  double Balance() {
    stores::Connection db(server_.Central());
    stores::RowSet rows(db, "SELECT money_num FROM user_main", {}, stores::CursorKind::kStatic,
                        stores::LockKind::kReadOnly);
    return rows.Field("money_num").AsNumber();
  }

  long LogRows(int address) {
    stores::Connection db(server_.Central());
    stores::RowSet rows(db, "SELECT id FROM log WHERE addrid = ?", {address},
                        stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    return rows.RowCount();
  }

  testsupport::PrivatePostgres server_;
  testsupport::TempDir dir_;
};

TEST_F(PageHostStopTest, SigtermLetsThePagesUnderWayFinishChargedAndLoggedOnce) {
  const std::string registry = dir_.path() + "/registry.ini";
  const std::map<std::string, std::string> env = {{"KAVRO_REGISTRY", registry}};
  testsupport::Child reg(KAVRO_PAGEHOST_PATH, {"--regserver", KAVRO_COMPONENT_PATH}, env);
  ASSERT_EQ(reg.Wait(seconds(30)), 0) << reg.Stderr();
  const std::string config = dir_.path() + "/pagehost.ini";
  testsupport::WriteFile(
      config, "[application]\nmovie_conn=" + server_.Central() + "\n[pagehost]\nthreads=4\n");
  testsupport::Child host(KAVRO_PAGEHOST_PATH, {"--config", config, "--listen", "127.0.0.1:0"},
                          env);
  const std::string listening = "pagehost: listening on 127.0.0.1:";
  ASSERT_TRUE(host.WaitForStderr(listening, seconds(20))) << host.Stderr();
  const std::string started = host.Stderr();
  const int port = std::stoi(started.substr(started.find(listening) + listening.size()));
  auto hand_out = [&](int address) {
    return testsupport::HttpRequest(
        port, "GET", "/download?id=" + std::to_string(address) + "&id1=1",
        {{"Cookie", std::string("movie_username=m1; movie_passwd=") + kMemberPassword}});
  };
  // Runs a page for each address from `first` on, each on a client of its own; returns once
  // every page waits on the database (or after 20 s) with what it waits on.
  std::vector<std::optional<testsupport::HttpReply>> replies(size_t{2} * kPagesUnderWay);
  std::vector<std::thread> clients;
  auto pages_waiting = [&](int first) {
    for (int i = first - 1; i < first - 1 + kPagesUnderWay; ++i) {
      clients.emplace_back([&, i] { replies[i] = hand_out(i + 1); });
    }
    // A login waits like a statement for a moment: the count must hold for a while.
    const auto end = std::chrono::steady_clock::now() + seconds(20);
    for (int steady = 0; steady < 5 && std::chrono::steady_clock::now() < end;) {
      steady = host.ThreadsWaitingOnOneDescriptor() == kPagesUnderWay ? steady + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return host.ThreadsWaitingOnOneDescriptor();
  };
  // First the host gets a kept connection for each page: three pages wait together on the
  // member's row, held by a session of the test's, each on a connection of its own.
  {
    stores::Connection holder(server_.Central());
    stores::RowSet held(holder, "SELECT * FROM user_main", {}, stores::CursorKind::kStatic,
                        stores::LockKind::kPessimistic);
    EXPECT_EQ(pages_waiting(kPagesUnderWay + 1), kPagesUnderWay);
  }
  for (std::thread& client : clients) client.join();
  clients.clear();

  server_.Pause();
  const int under_way = pages_waiting(1);
  host.Signal(SIGTERM);
  // The stop waits for the pages; they wait for the database.
  server_.Resume();
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(host.Wait(seconds(30)), 0) << host.Stderr();
  ASSERT_EQ(under_way, kPagesUnderWay) << "the pages never waited on the database";

  const std::string err = host.Stderr();
  for (int i = 0; i < kPagesUnderWay; ++i) {
    const int address = i + 1;
    SCOPED_TRACE(address);
    ASSERT_TRUE(replies[i]) << "no reply: " << err;
    EXPECT_EQ(replies[i]->status, 200);
    EXPECT_EQ(replies[i]->body, "ftp://kavro1234567890:ftpPass1@files.example.com/f/f" +
                                    std::to_string(address) + ".rm");
    EXPECT_EQ(LogRows(address), 1);
    // One access line per page.
    const std::regex access("pagehost: [0-9a-f]{8}-[0-9]+ GET /download 200 [0-9]+ ms [^ ]+ id=" +
                            std::to_string(address) + " id1=1 outcome=handed-out points=2\n");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(err.begin(), err.end(), access), std::sregex_iterator()),
        1)
        << err;
  }
  // Two points for each hand-out, the three before the stop included.
  EXPECT_EQ(Balance(), 100 - 2 * (2 * kPagesUnderWay));
  for (const std::string& secret : {std::string(kMemberPassword), server_.password()}) {
    EXPECT_EQ((host.Stdout() + err).find(secret), std::string::npos);
  }
}

}  // namespace
