// Addresses handed out: the free rules, the same-day rule, subscribers and paying members, the
// credentials put into the address, and what each of them charges and logs.
#include <gtest/gtest.h>
#include <time.h>

#include <cstring>

#include "base/datetime.h"
#include "tests/component/page_host_fixture.h"
#include "tests/support/test_env.h"

namespace kavro_e2e {
namespace {

using base::Value;

constexpr char kPlain[] = "text/plain; charset=UTF-8";
constexpr char kAddress[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/a.rm";
constexpr char kFree[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/free.rm";

class HandOutTest : public PageHostTest {
 protected:
  void SetUp() override {
    PageHostTest::SetUp();
    AddServerWithPaidAndFreeAddress();
  }

  void ExpectServed(const Reply& reply, const std::string& address) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, kPlain);
    EXPECT_EQ(reply.body, address);
  }

  double Balance(const std::string& member) {
    return Scalar("SELECT money_num AS v FROM user_main WHERE username = ?", {member}).AsNumber();
  }
  double LastSeen(const std::string& member) {
    return Scalar("SELECT lasttime AS v FROM online WHERE name1 = ?", {member}).AsDateTime();
  }
};

TEST_F(HandOutTest, FreeAddressWithoutCookiesIsServedAndLoggedAnonymously) {
  AddMember("alice", 0, 100, Value::Null());
  const double alice_seen = LastSeen("alice");
  const Reply reply = Get("/download?id=2&id1=1");
  ExpectServed(reply, kFree);
  EXPECT_TRUE(reply.set_cookies.empty());
  EXPECT_EQ(Count("log"), 1);
  EXPECT_EQ(Scalar("SELECT username AS v FROM log").ToText(), "");
  EXPECT_EQ(Scalar("SELECT ip AS v FROM log").ToText(), "127.0.0.1");
  EXPECT_EQ(Scalar("SELECT addrid AS v FROM log").AsNumber(), 2);
  EXPECT_EQ(Scalar("SELECT movieid AS v FROM log").AsNumber(), 1);
  EXPECT_EQ(Scalar("SELECT servid AS v FROM log").AsNumber(), 1);
  EXPECT_EQ(Scalar("SELECT num1 AS v FROM ziliao WHERE id = ?", {1}).AsNumber(), 1);
  EXPECT_EQ(LastSeen("alice"), alice_seen);
  EXPECT_EQ(Balance("alice"), 100);
}

TEST_F(HandOutTest, TitleWithoutPriceNeedsNoLogin) {
  AddTitle(2, 0);
  AddTitle(3, Value::Null());  // no price counts as free
  ExpectServed(Get("/realplay.asp?id=1&id1=2"), kAddress);
  ExpectServed(Get("/realplay.asp?id=1&id1=3"), kAddress);
  EXPECT_EQ(Count("log"), 2);
}

TEST_F(HandOutTest, PayingMemberIsChargedAndLogged) {
  AddMember("alice", 0, 100, Value::Null());
  const Reply reply = Get("/download?id=1&id1=1", MemberCookies("alice"));
  ExpectServed(reply, kAddress);
  ASSERT_EQ(reply.set_cookies.size(), 1u);
  EXPECT_EQ(reply.set_cookies[0], "movie_usermoney=90; path=/");
  EXPECT_EQ(Balance("alice"), 90);
  EXPECT_EQ(Scalar("SELECT servid AS v FROM online WHERE name1 = ?", {"alice"}).AsNumber(), 1);
  EXPECT_EQ(Count("log"), 1);
  EXPECT_EQ(Scalar("SELECT username AS v FROM log").ToText(), "alice");
  // The calendar fields are the web server's local time.
  const time_t t = time(nullptr);
  struct tm local {};
  localtime_r(&t, &local);
  EXPECT_EQ(Scalar("SELECT vyear AS v FROM log").AsNumber(), local.tm_year + 1900);
  EXPECT_EQ(Scalar("SELECT vmonth AS v FROM log").AsNumber(), local.tm_mon + 1);
  EXPECT_EQ(Scalar("SELECT vday AS v FROM log").AsNumber(), local.tm_mday);
  EXPECT_EQ(Scalar("SELECT vweek AS v FROM log").AsNumber(), local.tm_wday + 1);
}

TEST_F(HandOutTest, FractionalBalanceGoesOutPercentEncoded) {
  AddMember("alice", 0, 14.5, Value::Null());
  const std::string reply = RawGet("/download?id=1&id1=1");
  EXPECT_NE(reply.find("\r\nSet-Cookie: movie_usermoney=4%2E5; path=/\r\n"), std::string::npos)
      << reply;
  EXPECT_EQ(reply.substr(reply.size() - std::strlen(kAddress)), kAddress);
  EXPECT_EQ(Balance("alice"), 4.5);
}

TEST_F(HandOutTest, ReceivedCookieValuesArePercentDecodedOnce) {
  AddMember("li si", 0, 100, Value::Null(), true, kOddPassword);
  // As the site's own pages encode them: blank as "+", everything else but letters and digits
  // as %XX; a decoded "%41" must stay as it is.
  const Reply reply =
      Get("/download?id=1&id1=1", "movie_username=li+si; movie_passwd=madeUp%2BP%2541+w");
  ExpectServed(reply, kAddress);
  EXPECT_EQ(Balance("li si"), 90);
  EXPECT_EQ(Scalar("SELECT username AS v FROM log").ToText(), "li si");
}

TEST_F(HandOutTest, SameAddressAgainOnTheSameDayIsFree) {
  AddMember("alice", 0, 100, Value::Null());
  ExpectServed(Get("/download?id=1&id1=1", MemberCookies("alice")), kAddress);
  const Reply again = Get("/download?id=1&id1=1", MemberCookies("alice"));
  ExpectServed(again, kAddress);
  EXPECT_TRUE(again.set_cookies.empty());
  EXPECT_EQ(Balance("alice"), 90);
  EXPECT_EQ(Count("log"), 2);

  // The latest hand-out yesterday, even late in the evening: the calendar day has turned.
  const base::DateParts today = base::PartsFromSerial(Now());
  base::DateParts late_yesterday = today;
  late_yesterday.hour = 23;
  late_yesterday.minute = 59;
  late_yesterday.second = 59;
  const double yesterday = base::SerialFromParts(late_yesterday) - 1;
  Exec("UPDATE log SET dotime = ?", {Value::DateTime(yesterday)});
  const Reply next_day = Get("/download?id=1&id1=1", MemberCookies("alice"));
  ExpectServed(next_day, kAddress);
  ASSERT_EQ(next_day.set_cookies.size(), 1u);
  EXPECT_EQ(next_day.set_cookies[0], "movie_usermoney=80; path=/");
  EXPECT_EQ(Balance("alice"), 80);
}

TEST_F(HandOutTest, AnAnonymousHandOutTodayMakesNoLaterViewFree) {
  ExpectServed(Get("/download?id=2&id1=1"), kFree);
  Exec("UPDATE addr SET free = ? WHERE id = ?", {0, 2});
  // No longer free: logged for nobody today, it needs a member like any priced address.
  EXPECT_EQ(Get("/download?id=2&id1=1").body, LoginScript("download", "2", "1"));
}

TEST_F(HandOutTest, SubscriberIsServedWithoutCharge) {
  AddMember("alice", 1, 0, Value::DateTime(DaysFromNow(1)));
  const double seen = LastSeen("alice");
  const Reply reply = Get("/mediaplay.asp?id=1&id1=1", MemberCookies("alice"));
  ExpectServed(reply, kAddress);
  EXPECT_TRUE(reply.set_cookies.empty());
  EXPECT_EQ(Balance("alice"), 0);
  EXPECT_GT(LastSeen("alice"), seen);
  EXPECT_EQ(Count("log"), 1);
}

TEST_F(HandOutTest, BalanceEqualToThePricePays) {
  AddMember("alice", 0, 10, Value::Null());
  const Reply reply = Get("/download?id=1&id1=1", MemberCookies("alice"));
  ExpectServed(reply, kAddress);
  ASSERT_EQ(reply.set_cookies.size(), 1u);
  EXPECT_EQ(reply.set_cookies[0], "movie_usermoney=0; path=/");
  EXPECT_EQ(Balance("alice"), 0);
}

TEST_F(HandOutTest, NoCredentialSwitchNoCredentials) {
  AddServer(2, "name", "pw", Value::Null(), "http://media.example.com/v");
  AddServer(3, "name", "pw", "", "http://media.example.com/w/");
  AddAddress(3, "x.wmv", 2, 1);
  AddAddress(4, "y.wmv", 3, 1);
  ExpectServed(Get("/mediaplay.asp?id=3&id1=1"), "http://media.example.com/v/x.wmv");
  ExpectServed(Get("/mediaplay.asp?id=4&id1=1"), "http://media.example.com/w/y.wmv");
}

TEST_F(HandOutTest, CredentialsGoRightAfterTheSchemeAndItsSlashes) {
  const struct {
    int server;
    const char* base;
    Value name;
    Value password;
    const char* address;
  } cases[] = {
      {2, "ftp://files.example.com:21/films", "kavro1234567890", "pw",
       "ftp://kavro1234567890:pw@files.example.com:21/films/f.rm"},
      {3, "rtsp://real.example.com/", "user", "4711", "rtsp://user:4711@real.example.com/f.rm"},
      {4, "files/films", "u", "p", "fiu:p@les/films/f.rm"},  // no ":": after the second character
      {5, "ftp://host/x", Value::Null(), Value::Null(), "ftp://:@host/x/f.rm"},
  };
  int id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    AddServer(c.server, c.name, c.password, "on", c.base);
    AddAddress(id, "f.rm", c.server, 1);
    ExpectServed(Get("/download?id=" + std::to_string(id) + "&id1=1"), c.address);
    ++id;
  }
}

TEST_F(HandOutTest, FormPostIsReadLikeTheQueryString) {
  AddMember("alice", 0, 100, Value::Null());
  ExpectServed(Post("/mediaplay.asp", "id=1&id1=1", MemberCookies("alice")), kAddress);
  // The query string is searched before the form.
  ExpectServed(Post("/mediaplay.asp?id=2", "id=1&id1=1"), kFree);
  EXPECT_EQ(Balance("alice"), 90);
}

TEST_F(HandOutTest, FailedOperationIsAServerErrorWithoutSecrets) {
  AddMember("alice", 0, 100, Value::Null());
  const struct {
    const char* target;
    std::string cookies;
  } cases[] = {
      {"/download?id=1&id1=1", MemberCookies("alice", "madeUp-Wrong-Pw")},  // no member row
      {"/download?id=99&id1=1", ""},                                        // no address row
      {"/download?id=1&id1=99", ""},                                        // no title row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Reply reply = Get(c.target, c.cookies);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.content_type, kPlain);
    // Each reads a field of a row that is not there.
    EXPECT_EQ(reply.body.rfind("error 3021: ", 0), 0u) << reply.body;
    EXPECT_EQ(reply.body.find("madeUp-Wrong-Pw"), std::string::npos) << reply.body;
  }
  EXPECT_EQ(Balance("alice"), 100);
  EXPECT_EQ(Count("log"), 0);
  // Every worker thread that ran a failed page serves the next one with its own page objects.
  for (int i = 0; i < 10; ++i) ExpectServed(Get("/download?id=2&id1=1"), kFree);
  ExpectServed(Get("/download?id=1&id1=1", MemberCookies("alice")), kAddress);
  EXPECT_EQ(Balance("alice"), 90);
}

TEST_F(HandOutTest, UnreachableDatabaseIsAServerErrorWithoutTheConnectionString) {
  const std::string wrong =
      testsupport::CurrentBackend() == testsupport::Backend::kPg
          ? "driver={SQL Server};server=" + testsupport::PgSocketDir() +
                ";uid=sa;pwd=madeUp-Wrong-Db;database=zumeo;"
          : "Driver={SQLite3};Database=/nonexistent/folder/zumeo;uid=sa;pwd=madeUp-Wrong-Db;";
  StartHost(wrong);
  const Reply reply = Get("/download?id=2&id1=1");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body.rfind("error ", 0), 0u) << reply.body;
  EXPECT_EQ(reply.body.find("madeUp-Wrong-Db"), std::string::npos) << reply.body;
  EXPECT_EQ(reply.body.find(wrong), std::string::npos) << reply.body;
}

TEST_F(HandOutTest, WhereTheSiteKeepsAnAddresssTitleOnlyThatTitleBuysIt) {
  Exec("ALTER TABLE addr ADD movieid INTEGER");
  Exec("UPDATE addr SET movieid = 1 WHERE id = 1");
  AddTitle(2, 0);  // free
  AddMember("alice", 0, 100, Value::Null());
  StartHost("", "", "addr_title_column=movieid\r\n");
  const Reply other = Get("/download?id=1&id1=2", MemberCookies("alice"));
  EXPECT_EQ(other.body, RefusalScript("错误：参数非法"));
  EXPECT_EQ(Count("log"), 0);
  ExpectServed(Get("/download?id=1&id1=1", MemberCookies("alice")), kAddress);
  EXPECT_EQ(Balance("alice"), 90);
}

TEST_F(HandOutTest, OtherPathsAreNotPages) {
  EXPECT_EQ(Get("/index.asp?id=1&id1=1").status, 404);
  EXPECT_EQ(Count("log"), 0);
}

// The access line says what each request came to, whatever its status: a refusal is a 200 reply
// like a hand-out, and only its line tells them apart.
TEST_F(HandOutTest, TheAccessLineCarriesTheOutcome) {
  AddMember("alice", 0, 100, Value::Null());
  AddMember("bob", 0, 1, Value::Null());
  const struct {
    std::string target;
    std::string cookies;
    std::string ending;  // of the request's access line
  } cases[] = {
      {"/download?id=1&id1=1", MemberCookies("alice"), " id=1 id1=1 outcome=handed-out points=10"},
      {"/download?id=2&id1=1", "", " id=2 id1=1 outcome=free"},
      {"/download?id=1&id1=1", MemberCookies("bob"), " id=1 id1=1 outcome=refused:balance"},
      {"/download?id=1&id1=1", "", " id=1 id1=1 outcome=login"},
      {"/download?id=x&id1=1", "", " id=x id1=1 outcome=refused:parameter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.ending);
    const size_t seen = HostStderr().size();
    EXPECT_EQ(Get(c.target, c.cookies).status, 200);
    ASSERT_TRUE(WaitForHostStderr(c.ending + "\n")) << HostStderr();
    const std::string line = HostStderr().substr(seen);
    EXPECT_NE(line.find(" GET /download 200 "), std::string::npos) << line;
  }
}

// The component's kept connection shows the page host's name on the PostgreSQL server.
TEST_F(HandOutTest, TheDatabaseConnectionShowsThePageHost) {
  if (testsupport::CurrentBackend() != testsupport::Backend::kPg) {
    GTEST_SKIP() << "application_name is PostgreSQL's";
  }
  ExpectServed(Get("/download?id=2&id1=1"), kFree);
  EXPECT_GE(Scalar("SELECT COUNT(*) AS v FROM pg_stat_activity WHERE application_name = ?",
                   {Value("pagehost")})
                .AsNumber(),
            1);
}

}  // namespace
}  // namespace kavro_e2e
