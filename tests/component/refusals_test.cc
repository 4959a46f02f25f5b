// Requests the component refuses: parameter checks, login, the member rules and a missing server,
// each with the exact reply and only the side effects that come before the refusal.
#include <gtest/gtest.h>

#include "tests/component/page_host_fixture.h"

namespace kavro_e2e {
namespace {

using base::Value;

constexpr char kHtml[] = "text/html; charset=UTF-8";
constexpr char kServerError[] =
    "服务器错误，系统已经记录此错误，管理员会尽快解决，请选择其他地址下载！";

class RefusalTest : public PageHostTest {
 protected:
  void SetUp() override {
    PageHostTest::SetUp();
    AddServer(1, "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com:21/films");
    AddAddress(1, "a.rm", 1, 0);
    AddTitle(1, 10);
  }

  void ExpectRefused(const Reply& reply, const std::string& message) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, kHtml);
    EXPECT_EQ(reply.body, RefusalScript(message));
    EXPECT_TRUE(reply.set_cookies.empty());
    EXPECT_EQ(Count("log"), 0);
  }

  double Balance(const std::string& member) {
    return Scalar("SELECT money_num AS v FROM user_main WHERE username = ?", {member}).AsNumber();
  }
  double Views() { return Scalar("SELECT num1 AS v FROM ziliao WHERE id = 1").AsNumber(); }
};

TEST_F(RefusalTest, ParameterChecksComeFirstAndChangeNothing) {
  AddMember("alice", 0, 100, Value::Null());
  const struct {
    const char* query;
    const char* message;
  } cases[] = {
      {"id1=1", "空的参数"},
      {"id=&id1=1", "空的参数"},
      {"id=1", "空的参数"},
      {"id=1&id1=", "空的参数"},
      {"id=&id1=abc", "空的参数"},  // id is checked completely before id1
      {"id=abc&id1=", "错误：参数非法"},
      {"id=abc&id1=1", "错误：参数非法"},
      {"id=1&id1=x1", "错误：参数非法"},
      {"id=1e5&id1=1", "错误：参数非法"},  // only plain decimal numbers pass
      {"id=0x1A&id1=1", "错误：参数非法"},
      {"id=%26H1A&id1=1", "错误：参数非法"},
      {"id=1&id1=1%3Balert(1)", "错误：参数非法"},
      {"id=1&id1=1%27", "错误：参数非法"},
      {"id=1,5&id1=1", "错误：参数非法"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    ExpectRefused(Get(std::string("/download?") + c.query, MemberCookies("alice")), c.message);
  }
  EXPECT_EQ(Views(), 0);
  EXPECT_EQ(Balance("alice"), 100);
}

TEST_F(RefusalTest, EveryPageAsksForLoginWithoutCookies) {
  const struct {
    const char* path;
    const char* page;
  } pages[] = {
      {"/realplay.asp", "realplay.asp"},
      {"/download", "download"},
      {"/mediaplay.asp", "mediaplay.asp"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.path);
    // The numbers come back exactly as they were sent.
    const Reply reply = Get(std::string(p.path) + "?id=01&id1=1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, kHtml);
    EXPECT_EQ(reply.body, LoginScript(p.page, "01", "1"));
    EXPECT_TRUE(reply.set_cookies.empty());
  }
  // A name without a password is no login either.
  EXPECT_EQ(Get("/download?id=1&id1=1", "movie_username=alice").body,
            LoginScript("download", "1", "1"));
  EXPECT_EQ(Get("/download?id=1&id1=1", "movie_username=alice; movie_passwd=").body,
            LoginScript("download", "1", "1"));
  EXPECT_EQ(Count("log"), 0);
  EXPECT_EQ(Views(), 5);  // the counter moves before the login check
}

TEST_F(RefusalTest, MemberWithoutOnlineRowHasTimedOut) {
  AddMember("alice", 0, 100, Value::Null(), /*online=*/false);
  ExpectRefused(Get("/realplay.asp?id=1&id1=1", MemberCookies("alice")),
                "您的登陆已经超时，请重新登陆！");
  EXPECT_EQ(Balance("alice"), 100);
  EXPECT_EQ(Views(), 1);
}

TEST_F(RefusalTest, BalanceBelowThePriceIsRefusedAfterTheOnlineRowMoved) {
  AddMember("alice", 0, 5, Value::Null());
  const double before = Now();
  ExpectRefused(Get("/download?id=1&id1=1", MemberCookies("alice")),
                "观看此影片需要10点，您的帐户余额不足，请续费后观看！");
  EXPECT_EQ(Balance("alice"), 5);
  EXPECT_EQ(Scalar("SELECT servid AS v FROM online WHERE name1 = ?", {"alice"}).AsNumber(), 1);
  EXPECT_GE(Scalar("SELECT lasttime AS v FROM online WHERE name1 = ?", {"alice"}).AsDateTime(),
            before - 1.0 / 86400);
}

TEST_F(RefusalTest, PriceInTheBalanceMessageIsAPlainDecimal) {
  AddTitle(2, 2.5);
  AddMember("alice", 0, 1, Value::Null());
  ExpectRefused(Get("/download?id=1&id1=2", MemberCookies("alice")),
                "观看此影片需要2.5点，您的帐户余额不足，请续费后观看！");
}

TEST_F(RefusalTest, ExpiredSubscriberIsRefusedWhateverTheBalance) {
  AddMember("alice", 1, 1000, Value::DateTime(DaysFromNow(-1)));
  ExpectRefused(Get("/mediaplay.asp?id=1&id1=1", MemberCookies("alice")),
                "您的包月会员已经到期了，请续费后观看！");
  EXPECT_EQ(Balance("alice"), 1000);
}

TEST_F(RefusalTest, MissingServerIsRecordedAndRefused) {
  AddAddress(2, "b.rm", 9, 0);
  AddMember("alice", 0, 100, Value::Null());
  ExpectRefused(Get("/download?id=2&id1=1", MemberCookies("alice")), kServerError);
  EXPECT_EQ(Count("errdata"), 1);
  EXPECT_EQ(Scalar("SELECT neirong AS v FROM errdata").ToText(), "9号服务器不存在！");
  EXPECT_EQ(Balance("alice"), 100);  // the charge comes after the server row
}

TEST_F(RefusalTest, MissingServerOfAFreeAddressToo) {
  AddAddress(3, "c.rm", 7, 1);
  ExpectRefused(Get("/download?id=3&id1=1"), kServerError);
  EXPECT_EQ(Scalar("SELECT neirong AS v FROM errdata").ToText(), "7号服务器不存在！");
}

}  // namespace
}  // namespace kavro_e2e
