// What the built programs do when the central database restarts or freezes under them: each test
// starts a PostgreSQL of its own (scripts/pg), so that restarting and stopping it disturbs no
// other test, and drives a real kavrosync or pagehost against it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/value.h"
#include "stores/connection.h"
#include "stores/primary_key.h"
#include "stores/row_set.h"
#include "tests/support/http_client.h"
#include "tests/support/private_pg.h"
#include "tests/support/process.h"
#include "tests/support/sql_file.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Measures how the rotation program and the page host behave when their database goes away, by
// looking at exit status, stderr, HTTP replies and the rows left in the central tables. The
// rotator tests build a site folder, start the program on it, trigger passes with SIGUSR1 and
// detect a renewal by a changed time in serv. The page host test sends downloads over HTTP and
// follows the member's balance. A paused server answers no one, the test included, so rows are
// read before Pause() or after Resume().
constexpr char kHash[] = "qz0F1E2D3C4B5A69788796A5B4C3D2E1F0";
constexpr char kMemberPassword[] = "madeUp-Fault-Pw";
constexpr const char* kTimeoutNumber = "-2147217871";

class DatabaseFaultTest : public testing::Test {
 protected:
  // "SQL Server" is psqlODBC here, for this process and the programs it starts.
  static void SetUpTestSuite() {
    testsupport::WriteOdbcInst(testsupport::OdbcSysIniDir(), testsupport::Backend::kPg);
  }

  void SetUp() override { server_.ResetTables(); }

  // Opens a new connection for each reading, so a restart between two calls cannot leave it with a
  // dead one.
  double Times(int id) {
    stores::Connection db(server_.Central());
    stores::RowSet rows(db, "SELECT times FROM serv WHERE id = ?", {id},
                        stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    return rows.Field("times").AsDateTime();
  }

  // A site of `program` with one streaming and one FTP server, rows 1 and 2 of serv.
  std::string MakeSite(const std::string& settings, const std::string& program = "kavrosync") {
    std::string site = dir_.path() + "/" + program;
    fs::remove_all(site);
    fs::create_directories(site);
    fs::copy_file(program == "kavrosvc" ? KAVRO_PROGRAM_KAVROSVC : KAVRO_PROGRAM_KAVROSYNC,
                  site + "/" + program);
    testsupport::CreateCatalogue(site + "/servers.asp");
    testsupport::WriteFile(site + "/rotator.ini", std::string("[settings]\nFtpPasswordHash=") +
                                                      kHash + "\nCodePage=UTF-8\n" + settings);
    fs::create_directories(site + "/real1/users");
    fs::create_directories(site + "/ftp1");
    stores::Connection catalogue(testsupport::SqliteConnectionString(site + "/servers.asp"));
    catalogue.Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, ?)",
                      {server_.socket(), server_.password()});
    catalogue.Execute(
        "INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES (?, ?, 100, ?)",
        {"real1", site + "/real1", "/content"});
    catalogue.Execute(
        "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
        "maxnrusers, SessionTimeOut) VALUES (?, ?, 50, 2, '/films', 600, 100, 100, 30)",
        {"ftp1", site + "/ftp1"});
    stores::Connection central(server_.Central());
    central.Execute("DELETE FROM serv");
    central.Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) VALUES "
        "(1, 'real1', '2001-01-01', 'member', '0'), (2, 'ftp1', '2001-01-01', 'kavro0', 'pw')");
    return site;
  }

  std::unique_ptr<testsupport::Child> StartRotator(const std::string& site,
                                                   const std::string& program = "kavrosync") {
    auto child = std::make_unique<testsupport::Child>(
        site + "/" + program, std::vector<std::string>{"--headless"},
        std::map<std::string, std::string>{{"ODBCSYSINI", testsupport::OdbcSysIniDir()},
                                           {"TZ", "Asia/Shanghai"}},
        "/");
    EXPECT_TRUE(child->WaitForStderr(program + ": started, pid ", seconds(10)));
    return child;
  }

  // A forced pass that renews both servers.
  void ForcedPass(testsupport::Child& child) {
    // Both times are read before the signal; read afterwards, they could already be the new ones
    // and the loop would wait for a second change.
    const double streaming = Times(1);
    const double ftp = Times(2);
    child.Signal(SIGUSR1);
    const auto end = std::chrono::steady_clock::now() + seconds(20);
    // Goes on while either row is unchanged: with row 1 renewed and row 2 not, it still waits.
    // After 20 s it gives up and the checks below name the row that failed.
    while ((Times(1) == streaming || Times(2) == ftp) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(Times(1), streaming) << child.Stderr();
    EXPECT_NE(Times(2), ftp) << child.Stderr();
  }

  // Polls `done` every 50 ms for at most 20 s.
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void ExpectNoSecretIn(const std::string& output) {
    for (const std::string& secret :
         {std::string(kHash), server_.password(), std::string(kMemberPassword)}) {
      EXPECT_EQ(output.find(secret), std::string::npos) << output;
    }
  }

  // GoogleTest builds a new fixture object for each test, so each test gets its own server and
  // folder.
  testsupport::PrivatePostgres server_;
  testsupport::TempDir dir_;
};

std::string SessionOf(stores::Connection& connection) {
  stores::RowSet rows(connection, "SELECT pg_backend_pid() AS v", {}, stores::CursorKind::kStatic,
                      stores::LockKind::kReadOnly);
  return rows.Field("v").ToText();
}

// After a crash of the server (its sessions killed without a goodbye), the first call on a kept
// connection finds it dead whatever that call is, and runs once more on a fresh one.
TEST_F(DatabaseFaultTest, AKeptConnectionOfACrashedServerIsReplacedAtItsFirstCallWhateverItIs) {
  struct Case {
    const char* first_call;
    std::chrono::seconds timeout;  // another than the kept one's makes the first call its setting
    std::function<void(stores::Connection&)> call;
  };
  const Case cases[] = {
      {"a statement", seconds(30), [](stores::Connection& c) { c.Execute("DELETE FROM log"); }},
      {"a row set", seconds(30),
       [](stores::Connection& c) {
         stores::RowSet rows(c, "SELECT * FROM serv", {}, stores::CursorKind::kStatic,
                             stores::LockKind::kPessimistic);
       }},
      {"the session's statement timeout", seconds(7),
       [](stores::Connection& c) { c.Execute("DELETE FROM log"); }},
      {"a catalogue function", seconds(30),
       [](stores::Connection& c) { EXPECT_EQ(stores::KeyColumns(c, "addr").size(), 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_call);
    std::string before;
    {
      stores::Connection kept(server_.Central());
      before = SessionOf(kept);
    }
    server_.Restart(testsupport::PrivatePostgres::Stop::kImmediate);
    stores::ConnectionOptions options;
    options.timeout = c.timeout;
    stores::Connection again(server_.Central(), options);
    ASSERT_NO_THROW(c.call(again));
    EXPECT_FALSE(again.lost());
    EXPECT_NE(SessionOf(again), before);
  }
}

// Nothing that ran on a connection is run again: a connection lost in the middle of work fails
// the call that found it lost.
TEST_F(DatabaseFaultTest, AConnectionThatWorkedBeforeTheCrashIsNotRetried) {
  stores::Connection working(server_.Central());
  working.Execute("DELETE FROM log");
  server_.Restart(testsupport::PrivatePostgres::Stop::kImmediate);
  EXPECT_THROW(working.Execute("DELETE FROM log"), base::Error);
  EXPECT_TRUE(working.lost());
}

// Lines of `text` that hold `part`.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Both rotation programs that renew on every tick outlive what befalls the central database: a
// restart, a crash that kills its sessions without a goodbye (the kept connection is then replaced
// at its first statement), and a pass while it is down, which fails with its error line and is
// tried again at the next pass.
TEST_F(DatabaseFaultTest, TheRotatorsOutliveACrashAndADatabaseThatIsDown) {
  for (const char* program : {"kavrosync", "kavrosvc"}) {
    SCOPED_TRACE(program);
    const std::string site = MakeSite("", program);
    auto child = StartRotator(site, program);
    ForcedPass(*child);
    server_.Restart(testsupport::PrivatePostgres::Stop::kFast);
    ForcedPass(*child);
    server_.Restart(testsupport::PrivatePostgres::Stop::kImmediate);
    ForcedPass(*child);
    EXPECT_EQ(CountOf(child->Stderr(), ": error "), 0) << child->Stderr();

    const double published = Times(1);
    server_.Down();
    child->Signal(SIGUSR1);
    const bool told = WaitUntil([&] { return CountOf(child->Stderr(), ": error ") == 1; });
    server_.Up();
    ASSERT_TRUE(told) << child->Stderr();
    EXPECT_NE(child->Stderr().find(std::string("\n") + program +
                                   ": error 101: streaming server real1: table serv: cannot "
                                   "connect to the database: "),
              std::string::npos)
        << child->Stderr();
    EXPECT_EQ(Times(1), published);
    // The timer, the signals and the schedule go on: the next pass renews.
    ForcedPass(*child);
    child->Signal(SIGTERM);
    EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
    ExpectNoSecretIn(child->Stdout() + child->Stderr());
  }
}

// A server that stops answering fails the pass within DatabaseTimeout, whether the pass waits on
// a connection kept from the pass before or on a new one whose login the server never answers;
// the program goes on, and its next pass renews once the server answers again.
TEST_F(DatabaseFaultTest, AFrozenServerFailsThePassWithinTheTimeoutAndTheProgramGoesOn) {
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept connection" : "new connection");
    const std::string site = MakeSite("DatabaseTimeout=2\n");
    auto child = StartRotator(site);
    if (kept) ForcedPass(*child);
    const double published = Times(1);
    server_.Pause();
    child->Signal(SIGUSR1);
    // Well within the minute a server may stay frozen: the time is two seconds.
    const bool told = WaitUntil([&] { return CountOf(child->Stderr(), ": error ") == 1; });
    server_.Resume();
    ASSERT_TRUE(told) << child->Stderr();
    const std::string err = child->Stderr();
    std::smatch error;
    ASSERT_TRUE(
        std::regex_search(err, error, std::regex("kavrosync: error (-?[0-9]+): ([^\n]*)\n")))
        << err;
    if (kept) {
      EXPECT_EQ(error[1].str(), kTimeoutNumber) << err;
      EXPECT_NE(error[2].str().find("did not answer within 2 s"), std::string::npos) << err;
    } else {
      EXPECT_NE(error[2].str().find("timeout expired"), std::string::npos) << err;
    }
    EXPECT_EQ(Times(1), published);  // nothing published by the statement that did not run
    ForcedPass(*child);
    child->Signal(SIGTERM);
    EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
    ExpectNoSecretIn(child->Stdout() + child->Stderr());
  }
}

// SIGTERM while a pass waits on a frozen server ends the program at once, long before the
// database timeout (the default, 30 s): the wait is given up as one out of time is, nothing is
// published for the server, and the status is 0. The same on a kept connection and at a login,
// and for the service build.
TEST_F(DatabaseFaultTest, SigtermDuringAWaitOnAFrozenServerEndsTheProgramAtOnce) {
  struct Case {
    const char* program;
    bool kept;
  };
  for (const Case& c :
       {Case{"kavrosync", true}, Case{"kavrosync", false}, Case{"kavrosvc", true}}) {
    SCOPED_TRACE(std::string(c.program) + (c.kept ? ", kept connection" : ", new connection"));
    const std::string site = MakeSite("", c.program);
    auto child = StartRotator(site, c.program);
    if (c.kept) ForcedPass(*child);
    const double published = Times(1);
    server_.Pause();
    child->Signal(SIGUSR1);
    const bool waiting = WaitUntil(
        [&] { return child->ThreadsWaitingOnOneDescriptor(/*with_logins=*/!c.kept) == 1; });
    child->Signal(SIGTERM);
    // Far below the 30 s the wait would otherwise last.
    const int status = child->Wait(seconds(10));
    server_.Resume();
    ASSERT_TRUE(waiting) << "the pass never waited on the server";
    EXPECT_EQ(status, 0) << child->Stderr();
    const std::string err = child->Stderr();
    EXPECT_NE(err.find(std::string(c.program) + ": error " + kTimeoutNumber +
                       ": streaming server real1: table serv: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("the program stopped waiting for the database"), std::string::npos) << err;
    EXPECT_EQ(CountOf(err, ": error "), 1) << err;
    EXPECT_EQ(Times(1), published);
    ExpectNoSecretIn(child->Stdout() + err);
  }
}

TEST_F(DatabaseFaultTest, AFrozenServerIsAServerErrorOfThePageHostAndARestartIsNone) {
  {
    // The block closes this connection before the host starts. There is one addr row for each of
    // the five requests below, so none repeats an earlier one.
    stores::Connection db(server_.Central());
    db.Execute(
        "INSERT INTO serv (id, servername, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (1, 'ftp1', 'kavro1234567890', 'ftpPass1', '1', 'ftp://files.example.com/f')");
    db.Execute("INSERT INTO ziliao (id, num1, money1) VALUES (1, 0, 2)");
    db.Execute(
        "INSERT INTO addr (id, filename, href_id, free) VALUES (1, 'a.rm', 1, 0), "
        "(2, 'b.rm', 1, 0), (3, 'c.rm', 1, 0), (4, 'd.rm', 1, 0), (5, 'e.rm', 1, 0)");
    db.Execute("INSERT INTO user_main (username, passwd, u_mox, money_num) VALUES (?, ?, 0, 100)",
               {"m1", kMemberPassword});
    db.Execute("INSERT INTO online (name1, servid) VALUES ('m1', 0)");
  }
  const std::string registry = dir_.path() + "/registry.ini";
  const std::map<std::string, std::string> env = {{"KAVRO_REGISTRY", registry}};
  testsupport::Child reg(KAVRO_PAGEHOST_PATH, {"--regserver", KAVRO_COMPONENT_PATH}, env);
  // The host finds its class through this registry file, so registration must have ended before it
  // starts.
  ASSERT_EQ(reg.Wait(seconds(30)), 0) << reg.Stderr();
  const std::string config = dir_.path() + "/pagehost.ini";
  testsupport::WriteFile(config, "[application]\nmovie_conn=" + server_.Central() +
                                     "\n[pagehost]\nthreads=2\ndatabase_timeout=2\n");
  testsupport::Child host(KAVRO_PAGEHOST_PATH, {"--config", config, "--listen", "127.0.0.1:0"},
                          env);
  const std::string listening = "pagehost: listening on 127.0.0.1:";
  ASSERT_TRUE(host.WaitForStderr(listening, seconds(20))) << host.Stderr();
  // The wait returns once the text before the port has appeared; the pause lets the digits follow,
  // or stoi could read a cut number or none.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string err = host.Stderr();
  // stoi stops at the first character that is no digit: "40123\n" gives 40123.
  const int port = std::stoi(err.substr(err.find(listening) + listening.size()));
  // The client waits 30 s for a reply, far beyond the host's two seconds.
  auto hand_out = [&](int address) {
    // The cookie carries the member's password in plain text, so the host has seen it by the time
    // its output is searched at the end.
    return testsupport::HttpRequest(
        port, "GET", "/download?id=" + std::to_string(address) + "&id1=1",
        {{"Cookie", std::string("movie_username=m1; movie_passwd=") + kMemberPassword}});
  };
  auto balance = [&] {
    // A connection apart from the host's, so it sees only what the host has committed.
    stores::Connection db(server_.Central());
    stores::RowSet rows(db, "SELECT money_num FROM user_main", {}, stores::CursorKind::kStatic,
                        stores::LockKind::kReadOnly);
    return rows.Field("money_num").AsNumber();
  };

  const auto first = hand_out(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200) << first->body;
  server_.Pause();
  const auto frozen = hand_out(2);
  // The request has returned by now, so any reply was given during the freeze. Resuming before the
  // assertion keeps a failure from leaving the server stopped.
  server_.Resume();
  ASSERT_TRUE(frozen) << "no reply while the server was frozen";
  EXPECT_EQ(frozen->status, 500);
  EXPECT_EQ(frozen->body.rfind(std::string("error ") + kTimeoutNumber + ": ", 0), 0)
      << frozen->body;
  // 100 at the start less 2 for address 1. A charge for the failed request would show as 96.
  EXPECT_EQ(balance(), 98);  // charged for the first only
  const auto after = hand_out(3);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200) << after->body;
  // 98 less 2 for address 3: the failure before it neither blocks nor doubles the next charge.
  EXPECT_EQ(balance(), 96);
  // After a restart the host's kept connections are dead: each is replaced at its first statement.
  server_.Restart();
  for (int address : {4, 5}) {
    const auto restarted = hand_out(address);
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->status, 200) << restarted->body;
  }
  host.Signal(SIGTERM);
  host.Wait(seconds(20));
  // Searched only after the host has been waited for, so that lines written while it shuts down
  // are included.
  ExpectNoSecretIn(frozen->body + host.Stdout() + host.Stderr());
}

}  // namespace
