// A charge whose COMMIT gets no answer in time, on PostgreSQL: the page learns what became of the
// transaction before it answers. A commit held up before it takes effect (a deferred trigger that
// takes its time) is ended and refused with nothing charged; one that took effect and then waits
// (for a synchronous standby that never answers) is delivered. Either way the visitor has the
// answer within twice the database timeout, and no session of the page is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/component/page_host_fixture.h"
#include "tests/support/test_env.h"

namespace kavro_e2e {
namespace {

using base::Value;
using std::chrono::seconds;

constexpr char kAddress[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/a.rm";
constexpr int kDatabaseTimeout = 2;

class CommitFateTest : public PageHostTest {
 protected:
  void SetUp() override {
    if (testsupport::CurrentBackend() != testsupport::Backend::kPg) {
      GTEST_SKIP() << "a COMMIT loses its answer only over a network connection";
    }
    PageHostTest::SetUp();
    AddServerWithPaidAndFreeAddress();
    AddMember("alice", 0, 100, Value::Null());
  }

  void TearDown() override {
    if (testsupport::CurrentBackend() == testsupport::Backend::kPg && standby_wanted_) {
      Exec("ALTER SYSTEM RESET synchronous_standby_names");
      Scalar("SELECT pg_reload_conf() AS v");
    }
    PageHostTest::TearDown();
  }

  // The commit of a transaction that writes a log row waits, once it has taken effect, for a
  // synchronous standby that does not exist. Nothing else asks to wait for one.
  void WantAStandbyThatNeverAnswers() {
    standby_wanted_ = true;
    Exec("ALTER SYSTEM SET synchronous_standby_names = 'kavro_absent_standby'");
    Scalar("SELECT pg_reload_conf() AS v");
    Exec(
        "CREATE FUNCTION wait_for_standby() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM set_config('synchronous_commit', 'on', true); RETURN NULL; END $$");
    Exec(
        "CREATE TRIGGER wait_for_standby AFTER INSERT ON log FOR EACH ROW "
        "EXECUTE FUNCTION wait_for_standby()");
  }

  // Waits until no other session of the database is inside a statement or a transaction, so that
  // whatever a page left running has ended (or, where it never does, fails the test).
  void ExpectNoSessionLeftBusy() {
    const auto give_up = std::chrono::steady_clock::now() + seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      if (Scalar("SELECT COUNT(*) AS v FROM pg_stat_activity WHERE datname = current_database() "
                 "AND pid <> pg_backend_pid() AND state <> 'idle'")
              .AsNumber() == 0) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "a session of the page is still busy";
  }

  double Balance() {
    return Scalar("SELECT money_num AS v FROM user_main WHERE username = ?", {"alice"}).AsNumber();
  }

  bool standby_wanted_ = false;
};

TEST_F(CommitFateTest, ACommitHeldUpBeforeItTakesEffectIsEndedAndNothingIsCharged) {
  StartHost("", "database_timeout=" + std::to_string(kDatabaseTimeout) + "\r\n");
  Exec(
      "CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
      "$$ BEGIN PERFORM pg_sleep(20); RETURN NULL; END $$");
  Exec(
      "CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON log DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION slow_commit()");

  const auto start = std::chrono::steady_clock::now();
  const Reply reply = Get("/download?id=1&id1=1", MemberCookies("alice"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.status, 500) << reply.body;
  EXPECT_EQ(reply.body.find("ftp://"), std::string::npos);
  EXPECT_LT(waited, seconds(2 * kDatabaseTimeout + 1));

  // The transaction was ended, not left to commit once the trigger is done.
  ExpectNoSessionLeftBusy();
  EXPECT_EQ(Balance(), 100);
  EXPECT_EQ(Count("log"), 0);

  // The next request, on another connection of the host, is served as usual.
  Exec("DROP TRIGGER slow_commit ON log");
  EXPECT_EQ(Get("/download?id=1&id1=1", MemberCookies("alice")).body, kAddress);
  EXPECT_EQ(Balance(), 90);
}

TEST_F(CommitFateTest, ACommitThatTookEffectIsDelivered) {
  StartHost("", "database_timeout=" + std::to_string(kDatabaseTimeout) + "\r\n");
  WantAStandbyThatNeverAnswers();
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = Get("/download?id=1&id1=1", MemberCookies("alice"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, kAddress);
  ASSERT_EQ(reply.set_cookies.size(), 1u);
  EXPECT_EQ(reply.set_cookies[0], "movie_usermoney=90; path=/");
  EXPECT_LT(waited, seconds(2 * kDatabaseTimeout + 1));

  ExpectNoSessionLeftBusy();
  EXPECT_EQ(Balance(), 90);
  EXPECT_EQ(Count("log"), 1);
}

}  // namespace
}  // namespace kavro_e2e
