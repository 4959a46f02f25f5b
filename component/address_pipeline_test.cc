// The address operations against a real central database, the page played by fake page objects.
#include "component/address_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "component/fake_page.h"
#include "component/fun.h"
#include "platform/clock.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/support/test_env.h"

namespace component {
namespace {

using base::Value;

constexpr char kEmptyParameter[] = "空的参数";
constexpr char kInvalidParameter[] = "错误：参数非法";
constexpr char kLoginTimedOut[] = "您的登陆已经超时，请重新登陆！";
constexpr char kSubscriptionExpired[] = "您的包月会员已经到期了，请续费后观看！";
constexpr char kServerError[] =
    "服务器错误，系统已经记录此错误，管理员会尽快解决，请选择其他地址下载！";

std::string Refusal(const std::string& message) {
  return "<script language='javascript'>\ralert('" + message + "');\rwindow.close();\r</script>\r";
}

std::string BalanceRefusal(const std::string& price) {
  return Refusal("观看此影片需要" + price + "点，您的帐户余额不足，请续费后观看！");
}

double Serial(int year, int month, int day, int hour, int minute) {
  base::DateParts p;
  p.year = year;
  p.month = month;
  p.day = day;
  p.hour = hour;
  p.minute = minute;
  return base::SerialFromParts(p);
}

// Saturday 2026-03-14 15:30, the web server's clock in these tests (computed on first use, not
// during static initialisation, which may run before the date library's own).
double Now() {
  static const double now = Serial(2026, 3, 14, 15, 30);
  return now;
}

// Server 1: FTP with credentials; server 2: credentials switched off (Null); server 3: switched
// off (empty). Address 10 on server 1 costs title 100's price; address 11 is free; address 12 on
// server 2, 13 on server 3, 14 on a server that does not exist.
class PipelineTest : public testing::Test {
 protected:
  void SetUp() override {
    const testsupport::Backend backend = testsupport::CurrentBackend();
    testsupport::ResetCentralDatabase(backend, testsupport::ProcessDir());
    conn_string_ = backend == testsupport::Backend::kPg
                       ? testsupport::CentralConnectionString(backend)
                       : testsupport::SqliteConnectionString(testsupport::ProcessDir() + "/zumeo");
    db_ = std::make_unique<stores::Connection>(conn_string_);
    Exec(
        "INSERT INTO serv (id, servername, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {int32_t{1}, "ftp1", "kavro1234567890", "s3cret-pw", "1", "ftp://files.example:21/films"});
    Exec(
        "INSERT INTO serv (id, servername, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {int32_t{2}, "ftp2", "n", "p", Value::Null(), "ftp://two.example/"});
    Exec(
        "INSERT INTO serv (id, servername, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {int32_t{3}, "ftp3", "n", "p", "", "ftp://three.example"});
    for (auto [id, file, server, free] :
         std::vector<std::tuple<int32_t, const char*, int32_t, int32_t>>{{10, "a/film.rm", 1, 0},
                                                                         {11, "free.rm", 1, 1},
                                                                         {12, "b.rm", 2, 0},
                                                                         {13, "c.rm", 3, 0},
                                                                         {14, "d.rm", 99, 0}}) {
      Exec("INSERT INTO addr (id, filename, href_id, free) VALUES (?, ?, ?, ?)",
           {id, file, server, free});
    }
    Exec("INSERT INTO ziliao (id, num1, money1) VALUES (?, ?, ?)", {int32_t{100}, int32_t{0}, 5.0});
    Exec("INSERT INTO ziliao (id, num1, money1) VALUES (?, ?, ?)", {int32_t{101}, int32_t{0}, 0.0});
  }

  void TearDown() override { fun::UnbindPage(); }

  long Exec(const std::string& sql, const std::vector<Value>& params = {}) {
    return db_->Execute(sql, params);
  }
  Value Scalar(const std::string& sql, const std::vector<Value>& params = {}) {
    stores::RowSet rs(*db_, sql, params, stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    return rs.Field("v");
  }
  long Count(const std::string& table) {
    return static_cast<long>(Scalar("SELECT COUNT(*) AS v FROM " + table).AsNumber());
  }
  // A session of the server waits for a row another one holds (never on SQLite: it holds none).
  bool SomeoneWaitsForALock() {
    return testsupport::CurrentBackend() == testsupport::Backend::kPg &&
           Scalar("SELECT COUNT(*) AS v FROM pg_stat_activity WHERE wait_event_type = 'Lock'")
                   .AsNumber() > 0;
  }

  void AddMember(const std::string& name, const Value& kind, const Value& balance,
                 const Value& overtime, bool online = true) {
    Exec(
        "INSERT INTO user_main (username, passwd, u_mox, money_num, overtime) "
        "VALUES (?, ?, ?, ?, ?)",
        {name, "pw-" + name, kind, balance, overtime});
    if (online) {
      Exec("INSERT INTO online (name1, lasttime, servid) VALUES (?, ?, ?)",
           {name, Value::DateTime(Serial(2026, 1, 1, 0, 0)), int32_t{0}});
    }
  }

  // A page of the given request; `member` sets both login cookies.
  std::shared_ptr<FakePageState> Page(const std::string& id, const std::string& id1,
                                      const std::string& member = "") {
    auto state = std::make_shared<FakePageState>();
    state->query = {{"id", id}, {"id1", id1}};
    if (!member.empty()) {
      state->cookies = {{"movie_username", member}, {"movie_passwd", "pw-" + member}};
    }
    state->server_variables = {{"REMOTE_ADDR", "192.0.2.7"}};
    state->application = {{"movie_conn", Value(conn_string_)}};
    return state;
  }

  Value Run(const std::shared_ptr<FakePageState>& state, AddressPage page = AddressPage::kDownload,
            const platform::Clock& clock = Now) {
    fun::BindPage(MakeFakeContext(state).get());
    Value result = ResolveAddress(page, clock);
    fun::UnbindPage();
    return result;
  }

  double Balance(const std::string& name) {
    return Scalar("SELECT money_num AS v FROM user_main WHERE username = ?", {name}).AsNumber();
  }
  double Views() { return Scalar("SELECT num1 AS v FROM ziliao WHERE id = 100").AsNumber(); }

  std::string conn_string_;
  std::unique_ptr<stores::Connection> db_;
};

TEST_F(PipelineTest, ParameterChecksRefuseBeforeAnythingMoves) {
  struct Case {
    const char* id;
    const char* id1;
    const char* message;
  } cases[] = {
      {"", "100", kEmptyParameter},       {"abc", "100", kInvalidParameter},
      {"10", "", kEmptyParameter},        {"10", "1e2", kInvalidParameter},
      {"", "", kEmptyParameter},          {"10';alert(1);//", "100", kInvalidParameter},
      {"10", "100&x", kInvalidParameter}, {"1.", "100", kInvalidParameter},
  };
  for (const Case& c : cases) {
    auto state = Page(c.id, c.id1);
    // An unreachable connection string shows that no connection is even opened.
    state->application["movie_conn"] = Value("Driver={no such driver};");
    EXPECT_TRUE(Run(state).IsEmpty()) << c.id << "/" << c.id1;
    EXPECT_EQ(state->Output(), Refusal(c.message)) << c.id << "/" << c.id1;
    EXPECT_TRUE(state->ended);
  }
  EXPECT_EQ(Views(), 0);
}

TEST_F(PipelineTest, FreeAddressWithoutCookies) {
  auto state = Page("11", "100");
  EXPECT_EQ(Run(state).ToText(), "ftp://kavro1234567890:s3cret-pw@files.example:21/films/free.rm");
  EXPECT_TRUE(state->writes.empty());
  EXPECT_TRUE(state->set_cookies.empty());
  EXPECT_EQ(Views(), 1);
  EXPECT_EQ(Count("log"), 1);
  stores::RowSet log(*db_, "SELECT * FROM log", {}, stores::CursorKind::kStatic,
                     stores::LockKind::kReadOnly);
  EXPECT_EQ(log.Field("username").ToText(), "");
  EXPECT_EQ(log.Field("ip").ToText(), "192.0.2.7");
  EXPECT_EQ(log.Field("movieid").AsNumber(), 100);
  EXPECT_EQ(log.Field("addrid").AsNumber(), 11);
  EXPECT_EQ(log.Field("servid").AsNumber(), 1);
  EXPECT_EQ(log.Field("vhour").AsNumber(), 15);
  EXPECT_EQ(log.Field("vday").AsNumber(), 14);
  EXPECT_EQ(log.Field("vmonth").AsNumber(), 3);
  EXPECT_EQ(log.Field("vyear").AsNumber(), 2026);
  EXPECT_EQ(log.Field("vweek").AsNumber(), 7);  // Saturday
  // dotime is the database's own clock, which is local time like ours.
  EXPECT_LT(std::abs(log.Field("dotime").AsDateTime() - platform::LocalNow()), 5.0 / 1440);
}

// Makes the database refuse every log row, as a full disk or a row the table rejects would.
void RefuseLogRows(stores::Connection& db) {
  if (testsupport::CurrentBackend() == testsupport::Backend::kPg) {
    db.Execute(
        "CREATE FUNCTION refuse_log() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'log refused'; "
        "END $$ LANGUAGE plpgsql");
    db.Execute(
        "CREATE TRIGGER refuse_log BEFORE INSERT ON log FOR EACH ROW EXECUTE FUNCTION "
        "refuse_log()");
  } else {
    db.Execute(
        "CREATE TRIGGER refuse_log BEFORE INSERT ON log BEGIN SELECT RAISE(ABORT, 'log refused'); "
        "END");
  }
}

// A charge and its log row commit together: a log row the database refuses takes the charge
// back, and the member gets neither an address nor a lower balance.
TEST_F(PipelineTest, AChargeWhoseLogRowFailsIsTakenBack) {
  AddMember("ann", int32_t{0}, 12.0, Value::Null());
  RefuseLogRows(*db_);
  auto state = Page("10", "100", "ann");
  EXPECT_THROW(Run(state), base::Error);
  EXPECT_EQ(Balance("ann"), 12);
  EXPECT_EQ(Count("log"), 0);
  EXPECT_EQ(Views(), 1);  // the view counter moves for every request that found its address
}

// The cookie shows what this request's charge left, also when another charge of the same member
// came between the balance check and this charge (here: another request's charge of 3, made by
// the database as this request updates the member's online row).
TEST_F(PipelineTest, TheCookieShowsTheBalanceThisChargeLeft) {
  AddMember("ann", int32_t{0}, 20.0, Value::Null());
  if (testsupport::CurrentBackend() == testsupport::Backend::kPg) {
    Exec(
        "CREATE FUNCTION other_charge() RETURNS trigger AS $$ BEGIN UPDATE user_main SET "
        "money_num = money_num - 3 WHERE username = NEW.name1; RETURN NEW; END $$ "
        "LANGUAGE plpgsql");
    Exec(
        "CREATE TRIGGER other_charge AFTER UPDATE ON online FOR EACH ROW EXECUTE FUNCTION "
        "other_charge()");
  } else {
    Exec(
        "CREATE TRIGGER other_charge AFTER UPDATE ON online BEGIN UPDATE user_main SET money_num "
        "= money_num - 3 WHERE username = NEW.name1; END");
  }
  auto state = Page("10", "100", "ann");
  EXPECT_FALSE(Run(state).ToText().empty()) << state->Output();
  EXPECT_EQ(Balance("ann"), 12);
  ASSERT_EQ(state->set_cookies.size(), 1u);
  EXPECT_EQ(state->set_cookies[0], (std::pair<std::string, std::string>{"movie_usermoney", "12"}));
}

TEST_F(PipelineTest, TitleWithoutPriceIsFree) {
  auto state = Page("10", "101");
  EXPECT_EQ(Run(state).ToText(),
            "ftp://kavro1234567890:s3cret-pw@files.example:21/films/a/film.rm");
  EXPECT_TRUE(state->set_cookies.empty());
}

TEST_F(PipelineTest, PayingMemberIsChargedAndLogged) {
  AddMember("ann", int32_t{0}, 12.0, Value::Null());
  auto state = Page("10", "100", "ann");
  EXPECT_EQ(Run(state).ToText(),
            "ftp://kavro1234567890:s3cret-pw@files.example:21/films/a/film.rm");
  EXPECT_TRUE(state->writes.empty());
  ASSERT_EQ(state->set_cookies.size(), 1u);
  EXPECT_EQ(state->set_cookies[0], (std::pair<std::string, std::string>{"movie_usermoney", "7"}));
  EXPECT_EQ(Balance("ann"), 7);
  EXPECT_EQ(Views(), 1);
  stores::RowSet online(*db_, "SELECT * FROM online WHERE name1 = ?", {Value("ann")},
                        stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
  EXPECT_NEAR(online.Field("lasttime").AsDateTime(), Now(), 1e-6);
  EXPECT_EQ(online.Field("servid").AsNumber(), 1);
  EXPECT_EQ(Scalar("SELECT username AS v FROM log").ToText(), "ann");
}

TEST_F(PipelineTest, BalanceEqualToPricePasses) {
  AddMember("bob", int32_t{0}, 5.0, Value::Null());
  auto state = Page("10", "100", "bob");
  EXPECT_FALSE(Run(state).ToText().empty());
  EXPECT_EQ(state->set_cookies.at(0).second, "0");
  EXPECT_EQ(Balance("bob"), 0);
}

TEST_F(PipelineTest, LowBalanceIsRefusedAfterTheOnlineRowMoved) {
  AddMember("cat", int32_t{0}, 4.5, Value::Null());
  auto state = Page("10", "100", "cat");
  EXPECT_TRUE(Run(state).IsEmpty());
  EXPECT_EQ(state->Output(), BalanceRefusal("5"));
  EXPECT_TRUE(state->set_cookies.empty());
  EXPECT_EQ(Balance("cat"), 4.5);
  EXPECT_EQ(Count("log"), 0);
  EXPECT_EQ(Views(), 1);
  EXPECT_EQ(Scalar("SELECT servid AS v FROM online").AsNumber(), 1);
}

TEST_F(PipelineTest, LoginScriptForEachPage) {
  struct Case {
    AddressPage page;
    const char* redirect;
  } cases[] = {
      {AddressPage::kRealPlay, "window.document.location.href='login1.asp?url=realplay.asp?id="},
      {AddressPage::kDownload, "window.document.location.href='login1.asp?url=download?id="},
      {AddressPage::kMediaPlay, "window.document.location.href='login1.asp?url=mediaplay.asp?id="},
  };
  for (const Case& c : cases) {
    auto state = Page(" 10", "100");
    EXPECT_TRUE(Run(state, c.page).IsEmpty());
    EXPECT_EQ(
        state->Output(),
        std::string(
            "<script language='javascript'>\r"
            "alert('您已经断开与服务器的连接，请重新登陆！如果您禁用了cookies，请开启！');\r") +
            c.redirect + " 10&id1=100';\r</script>\r");
    EXPECT_TRUE(state->ended);
  }
  // Only the password missing is the same as no login.
  auto state = Page("10", "100");
  state->cookies = {{"movie_username", "ann"}};
  EXPECT_TRUE(Run(state).IsEmpty());
  EXPECT_NE(state->Output().find("login1.asp"), std::string::npos);
  EXPECT_EQ(Count("log"), 0);
}

TEST_F(PipelineTest, MemberWithoutOnlineRowIsTimedOut) {
  AddMember("dan", int32_t{0}, 50.0, Value::Null(), /*online=*/false);
  auto state = Page("10", "100", "dan");
  EXPECT_TRUE(Run(state).IsEmpty());
  EXPECT_EQ(state->Output(), Refusal(kLoginTimedOut));
  EXPECT_EQ(Balance("dan"), 50);
}

TEST_F(PipelineTest, SubscribersAreNeverChargedAndExpireOnTheirEndDate) {
  AddMember("eve", int32_t{1}, 0.0, Value::DateTime(Now() + 1));
  auto served = Page("10", "100", "eve");
  EXPECT_FALSE(Run(served).ToText().empty());
  EXPECT_TRUE(served->set_cookies.empty());
  EXPECT_EQ(Balance("eve"), 0);
  EXPECT_EQ(Count("log"), 1);

  AddMember("fay", int32_t{1}, 100.0, Value::DateTime(Now() - 1.0 / 24));
  auto expired = Page("10", "100", "fay");
  EXPECT_TRUE(Run(expired).IsEmpty());
  EXPECT_EQ(expired->Output(), Refusal(kSubscriptionExpired));
  EXPECT_EQ(Balance("fay"), 100);
}

TEST_F(PipelineTest, SameCalendarDayIsFreeAndTheDayBeforePays) {
  struct Case {
    const char* member;
    double last_hand_out;
    double balance_after;
  } cases[] = {
      {"gus", Serial(2026, 3, 14, 0, 1), 20},    // earlier today: free, no member checks
      {"guy", Serial(2026, 3, 13, 23, 59), 15},  // yesterday: pays again
  };
  for (const Case& c : cases) {
    AddMember(c.member, int32_t{0}, 20.0, Value::Null());
    Exec(
        "INSERT INTO log (dotime, ip, movieid, addrid, servid, username) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {Value::DateTime(c.last_hand_out), "x", int32_t{100}, int32_t{10}, int32_t{1}, c.member});
    auto state = Page("10", "100", c.member);
    EXPECT_FALSE(Run(state).ToText().empty()) << c.member;
    EXPECT_EQ(Balance(c.member), c.balance_after) << c.member;
    EXPECT_EQ(state->set_cookies.empty(), c.balance_after == 20) << c.member;
  }
  EXPECT_EQ(Count("log"), 4);
}

TEST_F(PipelineTest, TheSameDayRightNeedsTheMembersPassword) {
  enum Outcome { kFree, kLogin, kFails };
  struct Case {
    const char* label;
    const char* name;      // nullptr: no cookie
    const char* password;  // nullptr: no cookie
    Outcome outcome;
  };
  const Case cases[] = {
      {"name and password", "mo", "pw-mo", kFree},
      {"name alone", "mo", nullptr, kLogin},
      {"empty password", "mo", "", kLogin},
      {"wrong password", "mo", "guess", kFails},
      {"no cookies, an anonymous hand-out earlier today", nullptr, nullptr, kLogin},
  };
  AddMember("mo", int32_t{0}, 20.0, Value::Null());
  for (const char* who : {"mo", ""}) {
    Exec(
        "INSERT INTO log (dotime, ip, movieid, addrid, servid, username) VALUES (?, ?, ?, ?, ?, ?)",
        {Value::DateTime(Serial(2026, 3, 14, 9, 0)), "x", int32_t{100}, int32_t{10}, int32_t{1},
         who});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const long logged = Count("log");
    const double views = Views();
    auto state = Page("10", "100");
    if (c.name != nullptr) state->cookies["movie_username"] = c.name;
    if (c.password != nullptr) state->cookies["movie_passwd"] = c.password;
    if (c.outcome == kFails) {
      EXPECT_THROW(Run(state), base::Error);
    } else {
      const Value result = Run(state);
      EXPECT_EQ(result.IsEmpty(), c.outcome == kLogin);
      EXPECT_EQ(state->Output().find("login1.asp") != std::string::npos, c.outcome == kLogin);
    }
    EXPECT_TRUE(state->set_cookies.empty());
    EXPECT_EQ(Balance("mo"), 20);  // free, or not served at all
    EXPECT_EQ(Count("log"), logged + (c.outcome == kFree ? 1 : 0));
    EXPECT_EQ(Views(), views + 1);
  }
}

TEST_F(PipelineTest, ValuesThatAreNoTextMatchNothing) {
  AddMember("ned", int32_t{0}, 20.0, Value::Null());
  // Parameters: refused as invalid, before any connection.
  for (const char* parameter : {"id", "id1"}) {
    auto state = Page("10", "100", "ned");
    state->unreadable = {parameter};
    state->application["movie_conn"] = Value("Driver={no such driver};");
    EXPECT_TRUE(Run(state).IsEmpty()) << parameter;
    EXPECT_EQ(state->Output(), Refusal(kInvalidParameter)) << parameter;
  }
  // The login: no member row, as for a wrong password, after the counter moved; nothing charged.
  for (const char* cookie : {"movie_username", "movie_passwd"}) {
    auto state = Page("10", "100", "ned");
    state->unreadable = {cookie};
    EXPECT_THROW(Run(state), base::Error) << cookie;
    EXPECT_EQ(Balance("ned"), 20) << cookie;
  }
  EXPECT_EQ(Views(), 2);
  // A free address needs no member: served, logged without a name.
  auto free = Page("11", "100", "ned");
  free->unreadable = {"movie_username"};
  EXPECT_FALSE(Run(free).ToText().empty());
  EXPECT_EQ(Scalar("SELECT username AS v FROM log").ToText(), "");
}

// Every request tells the host what it came to, for its access line, whatever its reply.
TEST_F(PipelineTest, EachOutcomeIsToldToTheHost) {
  AddMember("ivy", int32_t{0}, 12.0, Value::Null());
  AddMember("jon", int32_t{1}, 0.0, Value::DateTime(Now() + 1));
  AddMember("kim", int32_t{0}, 1.0, Value::Null());
  AddMember("lea", int32_t{0}, 50.0, Value::Null(), /*online=*/false);
  AddMember("max", int32_t{1}, 0.0, Value::DateTime(Now() - 1));
  AddMember("ned", int32_t{0}, 20.0, Value::Null());
  Exec("INSERT INTO log (dotime, ip, movieid, addrid, servid, username) VALUES (?, ?, ?, ?, ?, ?)",
       {Value::DateTime(Serial(2026, 3, 14, 0, 1)), "x", int32_t{100}, int32_t{10}, int32_t{1},
        "ned"});
  AddMember("oz", int32_t{0}, 20.0, Value::Null());
  const struct {
    const char* id;
    const char* id1;
    const char* member;
    std::vector<std::string> told;
  } cases[] = {
      {"10", "100", "ivy", {"outcome=handed-out", "points=5"}},
      {"10", "100", "jon", {"outcome=handed-out"}},  // a subscriber pays nothing
      {"11", "100", "", {"outcome=free"}},
      {"10", "101", "", {"outcome=free"}},  // a title without a price
      {"10", "100", "ned", {"outcome=same-day"}},
      {"10", "100", "", {"outcome=login"}},
      {"", "100", "", {"outcome=refused:parameter"}},
      {"10", "100", "kim", {"outcome=refused:balance"}},
      {"10", "100", "lea", {"outcome=refused:login-timed-out"}},
      {"10", "100", "max", {"outcome=refused:subscription-expired"}},
      {"14", "100", "oz", {"outcome=refused:server-missing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.id1 + " " + c.member);
    auto state = Page(c.id, c.id1, c.member);
    Run(state);
    EXPECT_EQ(state->log, c.told);
  }
}

TEST_F(PipelineTest, MissingServerRowIsRecordedAndRefused) {
  AddMember("hal", int32_t{0}, 20.0, Value::Null());
  auto state = Page("14", "100", "hal");
  EXPECT_TRUE(Run(state).IsEmpty());
  EXPECT_EQ(state->Output(), Refusal(kServerError));
  EXPECT_EQ(Scalar("SELECT neirong AS v FROM errdata").ToText(), "99号服务器不存在！");
  EXPECT_EQ(Balance("hal"), 20);
  EXPECT_EQ(Count("log"), 0);
}

TEST_F(PipelineTest, CredentialSwitchOffGivesThePlainAddress) {
  EXPECT_EQ(Run(Page("12", "101")).ToText(), "ftp://two.example/b.rm");
  EXPECT_EQ(Run(Page("13", "101")).ToText(), "ftp://three.example/c.rm");
}

TEST_F(PipelineTest, NullBalanceIsServedAndStaysNull) {
  AddMember("ida", int32_t{0}, Value::Null(), Value::Null());
  auto state = Page("10", "100", "ida");
  EXPECT_FALSE(Run(state).ToText().empty());
  ASSERT_EQ(state->set_cookies.size(), 1u);
  EXPECT_EQ(state->set_cookies[0].second, "");
  EXPECT_TRUE(Scalar("SELECT money_num AS v FROM user_main").IsNull());
}

TEST_F(PipelineTest, MissingRowsFailWithTheirError) {
  EXPECT_THROW(Run(Page("77", "100")), base::Error);  // no addr row
  EXPECT_EQ(Views(), 0);
  EXPECT_THROW(Run(Page("10", "555")), base::Error);  // no ziliao row
  AddMember("jo", int32_t{0}, 9.0, Value::Null());
  auto wrong_password = Page("10", "100", "jo");
  wrong_password->cookies["movie_passwd"] = "nope";
  EXPECT_THROW(Run(wrong_password), base::Error);
  EXPECT_EQ(Views(), 1);  // the member row is read after the counter moved
}

TEST_F(PipelineTest, ASpendMeanwhileWaitsForTheChargeAndItsLogRow) {
  AddMember("kim", int32_t{0}, 5.0, Value::Null());
  // The clock is first read when the online row is stamped, after the balance was read under the
  // hold on the member's row: another request spends the balance right then. It waits for the
  // page's charge and log row, and spends after them.
  std::atomic<bool> spent{false};
  // Whether the spend went through while the page's log row was not yet committed: what the
  // hold must prevent. (Once the page has committed, the spend may end at any moment, before the
  // page returns as well.)
  std::atomic<bool> spent_before_commit{false};
  std::thread other;
  auto clock = [&] {
    if (!other.joinable()) {
      other = std::thread([&] {
        stores::Connection connection(conn_string_);
        connection.Execute("UPDATE user_main SET money_num = money_num - 5 WHERE username = 'kim'");
        stores::RowSet logged(connection, "SELECT COUNT(*) AS v FROM log", {},
                              stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
        spent_before_commit = logged.Field("v").AsNumber() == 0;
        logged.Close();
        spent = true;
      });
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (testsupport::CurrentBackend() == testsupport::Backend::kPg && !spent &&
             !SomeoneWaitsForALock() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return Now();
  };
  auto state = Page("10", "100", "kim");
  EXPECT_EQ(Run(state, AddressPage::kDownload, clock).ToText(),
            "ftp://kavro1234567890:s3cret-pw@files.example:21/films/a/film.rm");
  other.join();
  EXPECT_FALSE(spent_before_commit && testsupport::CurrentBackend() == testsupport::Backend::kPg)
      << "spent while the page held the member's row";
  EXPECT_EQ(state->set_cookies,
            (std::vector<std::pair<std::string, std::string>>{{"movie_usermoney", "0"}}));
  EXPECT_EQ(Balance("kim"), -5);
  EXPECT_EQ(Count("log"), 1);
}

TEST_F(PipelineTest, SimultaneousRequestsChargeOnce) {
  // Each request asks for another priced address, so that only the balance decides; the member
  // can pay for one of them.
  constexpr int kThreads = 8;
  for (int32_t i = 0; i < kThreads; ++i) {
    Exec("INSERT INTO addr (id, filename, href_id, free) VALUES (?, ?, ?, ?)",
         {int32_t{20} + i, "f.rm", int32_t{1}, int32_t{0}});
  }
  AddMember("lee", int32_t{0}, 5.0, Value::Null());
  std::atomic<int> served{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto state = Page(std::to_string(20 + i), "100", "lee");
      try {
        if (!Run(state, AddressPage::kDownload, platform::LocalNow).IsEmpty()) ++served;
      } catch (const base::Error& e) {
        ADD_FAILURE() << e.number() << ": " << e.description();
        ++failed;
      }
      fun::UnbindPage();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(served, 1);
  EXPECT_EQ(Balance("lee"), 0);
  EXPECT_EQ(Count("log"), 1);
}

TEST_F(PipelineTest, WhereTheSiteKeepsAnAddresssTitleNoOtherTitleBuysIt) {
  Exec("ALTER TABLE addr ADD movieid INTEGER");
  Exec("UPDATE addr SET movieid = 100 WHERE id = 10");  // address 11 has no title (Null)
  Exec("INSERT INTO ziliao (id, num1, money1) VALUES (?, ?, ?)", {int32_t{102}, int32_t{0}, 1.0});
  AddMember("ann", int32_t{0}, 50.0, Value::Null());
  struct Case {
    const char* label;
    const char* id;
    const char* id1;
    bool served;
  };
  const Case cases[] = {
      {"the address's own title", "10", "100", true},
      {"a cheaper title", "10", "102", false},
      {"a free title", "10", "101", false},
      {"an address without a title", "11", "100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Exec("DELETE FROM log");
    const double views = Scalar("SELECT SUM(num1) AS v FROM ziliao").AsNumber();
    const double balance = Balance("ann");
    auto state = Page(c.id, c.id1, "ann");
    state->application["addr_title_column"] = Value("MovieID");  // any case, as SQL has it
    const Value result = Run(state);
    if (c.served) {
      EXPECT_FALSE(result.IsEmpty());
      EXPECT_EQ(Balance("ann"), balance - 5);
      continue;
    }
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(state->Output(), Refusal(kInvalidParameter));
    EXPECT_EQ(Scalar("SELECT SUM(num1) AS v FROM ziliao").AsNumber(), views);
    EXPECT_EQ(Balance("ann"), balance);
    EXPECT_EQ(Count("log"), 0);
  }
  // Without the setting the request's title counts, as the pages have it.
  auto unset = Page("10", "102", "ann");
  EXPECT_FALSE(Run(unset).IsEmpty());
}

TEST_F(PipelineTest, TheTitleColumnMustBeAPlainName) {
  Exec("ALTER TABLE addr ADD movieid INTEGER");
  for (const char* bad : {"movieid FROM addr; DELETE FROM log --", "1movieid", "movie id",
                          "movieid,free", "movie\"id", "m\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    auto state = Page("10", "100");
    state->application["addr_title_column"] = Value(bad);
    try {
      Run(state);
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kInvalidSetting);
      EXPECT_EQ(std::string(e.description()).find(bad), std::string::npos);
    }
    fun::UnbindPage();
    EXPECT_EQ(Views(), 0);
  }
}

TEST_F(PipelineTest, TheHostsDatabaseTimeoutMustBeWholeSeconds) {
  auto state = Page("11", "100");
  state->application["database_timeout"] = Value("5");
  EXPECT_FALSE(Run(state).IsEmpty());
  for (const char* bad : {"soon", "0", "2.5", "3601", "-5"}) {
    auto refused = Page("11", "100");
    refused->application["database_timeout"] = Value(bad);
    try {
      Run(refused);
      ADD_FAILURE() << bad << " accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kInvalidSetting) << bad;
    }
    fun::UnbindPage();
  }
}

}  // namespace
}  // namespace component
