// The host as the internet meets it: methods that must run no page, a request target of the
// login script's shape, heads and bodies over their limits, slow and idle clients, bytes that are
// no text, repeated cookies, a port already in use, and what a failure tells whom.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/component/page_host_fixture.h"
#include "tests/support/test_env.h"

namespace kavro_e2e {
namespace {

using base::Value;
using std::chrono::seconds;

constexpr char kAddress[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/a.rm";
constexpr char kFree[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/free.rm";

class ExposureTest : public PageHostTest {
 protected:
  void SetUp() override {
    PageHostTest::SetUp();
    AddServerWithPaidAndFreeAddress();
    AddMember("alice", 0, 100, Value::Null());
  }

  double Balance() {
    return Scalar("SELECT money_num AS v FROM user_main WHERE username = ?", {"alice"}).AsNumber();
  }
  double Views() { return Scalar("SELECT num1 AS v FROM ziliao WHERE id = ?", {1}).AsNumber(); }

  // Resident memory of the host, in KiB.
  long HostRss() {
    std::ifstream status("/proc/" + std::to_string(host_pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }

  // The status of the reply to `request`, sent as it stands on a connection of its own; 0 when
  // none comes.
  int StatusOf(const std::string& request) {
    testsupport::HttpConnection connection(port());
    connection.Send(request);
    const auto reply = connection.Read(seconds(30));
    return reply ? reply->status : 0;
  }

  // The host's open sockets: its listening one, its database connections and its clients'
  // connections. Other descriptors are left out, since the host opens some of its own (its signal
  // descriptors) only after it has begun to answer.
  long HostSockets() {
    long count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(host_pid()) + "/fd")) {
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) {
        ++count;
      }
    }
    return count;
  }

  // The lines of the host's standard error that hold `needle`.
  std::vector<std::string> LogLines(const std::string& needle) {
    std::vector<std::string> lines;
    std::istringstream err(HostStderr());
    for (std::string line; std::getline(err, line);) {
      if (line.find(needle) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ExposureTest, OnlyGetAndPostRunPagesAndRepliesAreWhole) {
  struct Case {
    const char* method;
    const char* extra_header;  // name: value, or empty
  };
  const Case refused[] = {
      {"HEAD", ""}, {"OPTIONS", ""}, {"PUT", ""}, {"DELETE", ""}, {"PATCH", ""}, {"TRACE", ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.method);
    testsupport::HttpConnection connection(port());
    const auto reply =
        connection.Request(c.method, "/download?id=1&id1=1", {{"Cookie", MemberCookies("alice")}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 405);
    EXPECT_EQ(reply->Header("Allow"), "GET, POST");
  }
  EXPECT_EQ(Balance(), 100);
  EXPECT_EQ(Count("log"), 0);
  EXPECT_EQ(Views(), 0);

  // A range asked for changes nothing: the whole address, once charged.
  for (const char* range : {"bytes=5000-6000", "bytes=0-5"}) {
    SCOPED_TRACE(range);
    Exec("DELETE FROM log");
    const auto reply =
        testsupport::HttpRequest(port(), "GET", "/download?id=1&id1=1",
                                 {{"Cookie", MemberCookies("alice")}, {"Range", range}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, kAddress);
    EXPECT_TRUE(reply->Header("Content-Range").empty());
  }
  EXPECT_EQ(Balance(), 80);
}

TEST_F(ExposureTest, AQuestionMarkInsideTheQueryIsAccepted) {
  // The login script sends browsers to login1.asp?url=download?id=7&id1=3; a page address of
  // that shape is a page request like any other.
  const Reply reply = Get("/download?id=2&id1=1&url=download?id=7");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kFree);
  EXPECT_EQ(Get("/login1.asp?url=download?id=7&id1=3").status, 404);  // not ours, but no 400
}

TEST_F(ExposureTest, TheSameDayRightIsTheMembersNotTheNames) {
  const Reply paid = Get("/download?id=1&id1=1", MemberCookies("alice"));
  ASSERT_EQ(paid.body, kAddress);
  EXPECT_EQ(Balance(), 90);
  // The name alone: the login script; a wrong password: no member row. Neither is served.
  const Reply name_only = Get("/download?id=1&id1=1", "movie_username=alice");
  EXPECT_EQ(name_only.body, LoginScript("download", "1", "1"));
  const Reply wrong = Get("/download?id=1&id1=1", MemberCookies("alice", "madeUp-Guess"));
  EXPECT_EQ(wrong.status, 500);
  EXPECT_EQ(wrong.body.find("ftp://"), std::string::npos);
  // The member again today: free.
  const Reply again = Get("/download?id=1&id1=1", MemberCookies("alice"));
  EXPECT_EQ(again.body, kAddress);
  EXPECT_TRUE(again.set_cookies.empty());
  EXPECT_EQ(Balance(), 90);
  EXPECT_EQ(Count("log"), 2);
}

TEST_F(ExposureTest, OversizedInputIsRefusedAndMemoryStaysBounded) {
  struct Case {
    const char* label;
    std::string request;
    int status;
  };
  std::string many_headers;
  std::string fifty_headers;
  for (int i = 0; i < 150; ++i) {
    many_headers += "X-H" + std::to_string(i) + ": 1\r\n";
    if (i < 50) fifty_headers = many_headers;
  }
  const std::string page = "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n";
  const Case cases[] = {
      {"a 70 KiB header", page + "X-Big: " + std::string(size_t{70} * 1024, 'a') + "\r\n\r\n", 431},
      {"150 header lines", page + many_headers + "\r\n", 431},
      {"a 70 KiB body",
       "POST /download HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 71680\r\n\r\n" +
           std::string(size_t{70} * 1024, 'a'),
       413},
      {"a 500 MB body announced",
       "POST /download HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
       "Content-Length: 500000000\r\n\r\n",
       413},
      {"within every limit", page + fifty_headers + "\r\n", 200},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusOf(c.request), c.status) << c.label;

  // Heads far over the limit, four at a time: what the host holds for each is its limit.
  const long before = HostRss();
  const std::string huge = page + "X-Big: " + std::string(8 << 20, 'a') + "\r\n\r\n";
  for (int round = 0; round < 5; ++round) {
    std::vector<std::thread> senders;
    senders.reserve(4);
    for (int i = 0; i < 4; ++i) {
      senders.emplace_back([&] {
        testsupport::HttpConnection connection(port());
        connection.Send(huge);  // cut short by the host
        connection.ClosedWithin(seconds(30));
      });
    }
    for (std::thread& t : senders) t.join();
  }
  EXPECT_LT(HostRss() - before, 16 * 1024) << "KiB grown";
  EXPECT_EQ(Get("/download?id=2&id1=1").body, kFree);
}

// A query of 2,000 values (6 KB) is more than the HTTP library can keep records of in a
// connection's memory: the host answers it before the library gives up on it, and keeps nothing.
TEST_F(ExposureTest, TwoThousandParametersAgainAndAgainKeepsMemoryFlat) {
  std::string query = "id=2&id1=1";
  for (int i = 0; i < 2000; ++i) query += "&a=";
  const std::string request = "GET /download?" + query + " HTTP/1.1\r\nHost: x\r\n\r\n";
  // Ten clients at a time, a hundred requests a round; between rounds the host's standard error
  // is read, so that its access lines never fill the pipe.
  constexpr int kClients = 10;
  auto send = [&](int rounds) {
    std::atomic<int> answered{0};
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::thread> clients;
      clients.reserve(kClients);
      for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
          for (int i = 0; i < 10; ++i) {
            testsupport::HttpConnection connection(port());
            connection.Send(request);
            const auto reply = connection.Read(seconds(30));
            if (reply && (reply->status == 414 || reply->status == 431)) ++answered;
          }
        });
      }
      for (std::thread& t : clients) t.join();
      HostStderr();
    }
    return answered.load();
  };
  const long sockets = HostSockets();
  // The first ones grow the allocator's pools to what the load needs.
  EXPECT_EQ(send(2), 200);
  const long rss = HostRss();
  EXPECT_EQ(send(10), 1000);
  EXPECT_LT(HostRss() - rss, 1024) << "KiB grown";
  // Every connection ends once its client has closed it.
  const auto give_up = std::chrono::steady_clock::now() + seconds(30);
  while (HostSockets() > sockets && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(HostSockets(), sockets);
  EXPECT_EQ(Get("/download?id=2&id1=1").body, kFree);
  StopHost();
  EXPECT_EQ(LogLines(" /download 414 ").size(), 1200u);
}

TEST_F(ExposureTest, RequestsTheLibraryRefusesHaveAnAccessLine) {
  struct Case {
    const char* label;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a request line longer than a connection's memory",
       "GET /download?id=" + std::string(size_t{200} * 1024, '1') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       414},
      {"a version the host does not speak", "GET /download?id=2&id1=1 HTTP/2.0\r\nHost: x\r\n\r\n",
       505},
  };
  // The line comes once the connection has ended, with the status the library last reported:
  // one case at a time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(StatusOf(c.request), c.status);
    EXPECT_TRUE(WaitForHostStderr(" - - " + std::to_string(c.status) + " ")) << HostStderr();
  }
  StopHost();
  EXPECT_EQ(LogLines(" - - 414 ").size(), 1u) << HostStderr();
  EXPECT_EQ(LogLines(" - - 505 ").size(), 1u) << HostStderr();
}

TEST_F(ExposureTest, TheLibrarysWarningsAreCountedNotRepeated) {
  // Each of these makes the HTTP library warn that the connection's memory is full, and answer
  // 431 itself.
  std::string request = "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 3000; ++i) request += "a: b\r\n";
  request += "\r\n";
  auto send_twenty = [&] {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(StatusOf(request), 431);
  };
  send_twenty();
  StopHost();
  const std::vector<std::string> lines = LogLines("pagehost: http: Not enough memory");
  ASSERT_EQ(lines.size(), 2u) << HostStderr();
  EXPECT_EQ(lines[0].find(" times)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" (19 times)"), std::string::npos) << lines[1];

  StartHost("", "access_log=no\r\n");
  send_twenty();
  StopHost();
  EXPECT_TRUE(LogLines("pagehost: http: ").empty()) << HostStderr();
}

TEST_F(ExposureTest, NoReplyMayBeKeptByACache) {
  StartHost("", "max_parameters=10\r\n");
  AddMember("bob", 0, 0, Value::Null());
  const std::string alice = MemberCookies("alice");
  struct Case {
    const char* label;
    const char* method;
    std::string target;
    std::string cookies;
    int status;
  };
  const Case cases[] = {
      {"an address with credentials", "GET", "/download?id=1&id1=1", alice, 200},
      {"a refusal", "GET", "/download?id=1&id1=1", MemberCookies("bob"), 200},
      {"the login script", "GET", "/download?id=1&id1=1", "", 200},
      {"a parameter refusal", "GET", "/download?id=x&id1=1", "", 200},
      {"a failed page", "GET", "/download?id=1&id1=1", MemberCookies("alice", "madeUp-Guess"), 500},
      {"another page", "GET", "/nothing", "", 404},
      {"another method", "DELETE", "/download?id=1&id1=1", "", 405},
      {"too many parameters", "GET", "/download?id=1&id1=1&a&b&c&d&e&f&g&h&i", "", 414},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::HeaderLines headers;
    if (!c.cookies.empty()) headers.emplace_back("Cookie", c.cookies);
    const auto reply = testsupport::HttpRequest(port(), c.method, c.target, headers);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->Header("Cache-Control"), "no-store");
    EXPECT_EQ(reply->Header("Pragma"), "no-cache");
  }
}

TEST_F(ExposureTest, ABodyThatTricklesIsCutOffAtTheRequestDeadline) {
  constexpr int kConnections = 4;
  StartHost("", "request_timeout=2\r\nidle_timeout=60\r\nmax_connections=" +
                    std::to_string(kConnections) + "\r\nmax_connections_per_address=0\r\n");
  // As many clients as the host takes connections, each sending its body a byte at a time,
  // never silent long enough to be idle.
  std::vector<std::unique_ptr<testsupport::HttpConnection>> tricklers;
  for (int i = 0; i < kConnections; ++i) {
    tricklers.push_back(std::make_unique<testsupport::HttpConnection>(port()));
    tricklers.back()->Send(
        "POST /download HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 1000\r\n\r\nid=2");
  }
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    while (trickling) {
      for (auto& connection : tricklers) connection->Send("&");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // A visitor waits for a connection, and is answered once the tricklers' deadline has passed.
  testsupport::HttpConnection visitor(port());
  visitor.Send("GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto reply = visitor.Read(seconds(30));
  ASSERT_TRUE(reply) << "the visitor was never answered";
  EXPECT_EQ(reply->body, kFree);
  for (auto& connection : tricklers) EXPECT_TRUE(connection->ClosedWithin(seconds(30)));
  trickling = false;
  trickle.join();
  StopHost();
  EXPECT_EQ(LogLines(" POST /download 0 ").size(), static_cast<size_t>(kConnections))
      << HostStderr();
  for (const std::string& line : LogLines(" POST /download 0 ")) {
    EXPECT_NE(line.find(" (deadline)"), std::string::npos) << line;
  }
}

TEST_F(ExposureTest, SlowAndIdleClientsDoNotHoldUpOthers) {
  constexpr int kThreads = 8;  // the fixture's
  StartHost("", "head_timeout=2\r\nmax_connections_per_address=0\r\n");
  // threads + 2 clients that send their head a line at a time, and many that send nothing.
  std::vector<std::unique_ptr<testsupport::HttpConnection>> slow;
  for (int i = 0; i < kThreads + 2; ++i) {
    slow.push_back(std::make_unique<testsupport::HttpConnection>(port()));
    slow.back()->Send("GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n");
  }
  std::vector<std::unique_ptr<testsupport::HttpConnection>> idle;
  idle.reserve(200);
  for (int i = 0; i < 200; ++i)
    idle.push_back(std::make_unique<testsupport::HttpConnection>(port()));
  for (auto& connection : slow) connection->Send("X-Slow: 1\r\n");

  // Answered while all of them are still open: well within the head deadline.
  testsupport::HttpConnection normal(port());
  normal.Send("GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto reply = normal.Read(seconds(2));
  ASSERT_TRUE(reply) << "no answer within the head deadline";
  EXPECT_EQ(reply->body, kFree);

  // A head that trickles on past its deadline is cut off, and so is a silent connection.
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    while (trickling) {
      for (auto& connection : slow) connection->Send("X-Slow: 1\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  for (auto& connection : slow) EXPECT_TRUE(connection->ClosedWithin(seconds(30)));
  trickling = false;
  trickle.join();
  EXPECT_TRUE(idle.front()->ClosedWithin(seconds(30)));
}

TEST_F(ExposureTest, ConnectionsPerAddressAreLimited) {
  StartHost("", "max_connections_per_address=3\r\n");
  std::vector<std::unique_ptr<testsupport::HttpConnection>> held;
  held.reserve(3);
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<testsupport::HttpConnection>(port(), "127.0.0.2"));
  }
  testsupport::HttpConnection fourth(port(), "127.0.0.2");
  EXPECT_FALSE(fourth.Request("GET", "/download?id=2&id1=1"));
  testsupport::HttpConnection other(port(), "127.0.0.3");
  const auto reply = other.Request("GET", "/download?id=2&id1=1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, kFree);
}

TEST_F(ExposureTest, ValuesThatAreNoTextFailNoUnrelatedPage) {
  enum Outcome { kServed, kNoMember, kInvalidParameter };
  struct Case {
    const char* codepage;
    const char* label;
    std::string target;
    testsupport::HeaderLines headers;
    Outcome outcome;
  };
  const std::string login = MemberCookies("alice");
  const std::string paid = "/download?id=1&id1=1";
  const Case cases[] = {
      {"CP936",
       "an unrelated cookie",
       paid,
       {{"Cookie", login + "; ga=%E2%80%9Chi%E2%80%9D"}},
       kServed},
      {"CP936", "an unrelated query value", paid + "&x=%FF", {{"Cookie", login}}, kServed},
      {"CP936",
       "a raw UTF-8 Referer",
       paid,
       {{"Cookie", login}, {"Referer", "http://example.com/\xE2\x80\x9C"}},
       kServed},
      {"CP936",
       "a User-Agent of FF FE",
       paid,
       {{"Cookie", login}, {"User-Agent", "\xFF\xFE"}},
       kServed},
      {"UTF-8", "an unrelated cookie", paid, {{"Cookie", login + "; ga=%FF"}}, kServed},
      {"UTF-8",
       "a member name of FF FE",
       paid,
       {{"Cookie", std::string("movie_username=%FF%FE; movie_passwd=") + kMemberPassword}},
       kNoMember},
      {"UTF-8",
       "a NUL after the member name",
       paid,
       {{"Cookie", std::string("movie_username=alice%00; movie_passwd=") + kMemberPassword}},
       kNoMember},
      {"CP936",
       "a NUL after the password",
       paid,
       {{"Cookie", std::string("movie_username=alice; movie_passwd=") + kMemberPassword + "%00x"}},
       kNoMember},
      {"UTF-8", "an id that is no text", "/download?id=%FF&id1=1", {}, kInvalidParameter},
      {"UTF-8", "an id with a NUL", "/download?id=1%00&id1=1", {}, kInvalidParameter},
  };
  std::string codepage;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + ": " + c.label);
    if (codepage != c.codepage) {
      codepage = c.codepage;
      StartHost("", "codepage=" + codepage + "\r\n");
    }
    Exec("DELETE FROM log");  // no same-day hand-out
    const double balance = Balance();
    const double views = Views();
    const auto reply = testsupport::HttpRequest(port(), "GET", c.target, c.headers);
    ASSERT_TRUE(reply);
    switch (c.outcome) {
      case kServed:
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, kAddress);
        EXPECT_EQ(Balance(), balance - 10);
        break;
      case kNoMember:  // as for a wrong password: after the counter moved, nothing charged
        EXPECT_EQ(reply->status, 500);
        EXPECT_EQ(reply->body.rfind("error 3021: ", 0), 0u) << reply->body;
        EXPECT_EQ(Views(), views + 1);
        EXPECT_EQ(Balance(), balance);
        EXPECT_EQ(Count("log"), 0);
        break;
      case kInvalidParameter:
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, RefusalScript("错误：参数非法"));
        EXPECT_EQ(Views(), views);
        break;
    }
  }
}

TEST_F(ExposureTest, OfTwoCookiesOfOneNameTheFirstCounts) {
  const Reply right_first =
      Get("/download?id=1&id1=1",
          MemberCookies("alice") + "; movie_passwd=madeUp-Other; movie_username=bob");
  EXPECT_EQ(right_first.body, kAddress);
  Exec("DELETE FROM log");
  // Two Cookie header lines count in their order too.
  const auto wrong_first =
      testsupport::HttpRequest(port(), "GET", "/download?id=1&id1=1",
                               {{"Cookie", "movie_username=alice; movie_passwd=madeUp-Other"},
                                {"Cookie", std::string("movie_passwd=") + kMemberPassword}});
  ASSERT_TRUE(wrong_first);
  EXPECT_EQ(wrong_first->status, 500);
  EXPECT_EQ(Balance(), 90);
}

TEST_F(ExposureTest, ASecondHostOnAPortInUseFailsWithTheReason) {
  testsupport::Child second(
      KAVRO_PAGEHOST_PATH,
      {"--config", ConfigFile(), "--listen", "127.0.0.1:" + std::to_string(port())},
      {{"KAVRO_REGISTRY", RegistryFile()}});
  EXPECT_EQ(second.Wait(seconds(20)), 1);
  EXPECT_EQ(second.Stderr(), "pagehost: error 98: cannot listen on 127.0.0.1:" +
                                 std::to_string(port()) + ": Address already in use\n");
  EXPECT_EQ(Get("/download?id=2&id1=1").body, kFree);  // the first one still serves
}

TEST_F(ExposureTest, AFailureTellsTheVisitorNoConnectionDetailAndTheLogTheRest) {
  const bool pg = testsupport::CurrentBackend() == testsupport::Backend::kPg;
  const std::string socket = pg ? testsupport::PgSocketDir() : folder();
  StartHost(pg ? "driver={SQL Server};server=" + socket +
                     ";uid=sa;pwd=madeUp-Wrong-Db;database=zumeo;"
               : "Driver={SQLite3};Database=" + folder() +
                     "/none/zumeo;NoCreat=1;uid=sa;pwd=madeUp-Wrong-Db;");
  auto check = [&](const Reply& reply) {
    SCOPED_TRACE(reply.body);
    EXPECT_EQ(reply.status, 500);
    for (const std::string& detail : {socket, std::string("\"sa\""), std::string("alice"),
                                      std::string("127.0.0.1"), std::string("madeUp-Wrong-Db")}) {
      EXPECT_EQ(reply.body.find(detail), std::string::npos) << detail;
    }
    // The same request id in the body and in one log line, which names the page.
    const size_t at = reply.body.rfind("(request ");
    ASSERT_NE(at, std::string::npos);
    const std::string id = reply.body.substr(at + 9, reply.body.size() - at - 10);
    const std::vector<std::string> lines = LogLines(id + " /download failed: error ");
    ASSERT_EQ(lines.size(), 1u) << HostStderr();
    EXPECT_EQ(lines[0].find("madeUp-Wrong-Db"), std::string::npos);
  };
  check(Get("/download?id=2&id1=1"));
  if (pg) {
    // A failing row's values go into the driver's message.
    StartHost();
    Exec("ALTER TABLE log ADD CONSTRAINT no_loopback CHECK (ip <> '127.0.0.1')");
    check(Get("/download?id=1&id1=1", MemberCookies("alice")));
  }
}

TEST_F(ExposureTest, OneAccessLinePerRequestWithoutCookiesOrOtherValues) {
  Get("/download?id=2&id1=1&secret=madeUp-Query", MemberCookies("alice"));
  testsupport::HttpRequest(port(), "HEAD", "/download?id=2&id1=1");
  Get("/nothing");
  // A line goes out once its reply has.
  ASSERT_TRUE(WaitForHostStderr(" GET /nothing 404 ")) << HostStderr();
  const std::vector<std::string> lines = LogLines(" ms ");
  ASSERT_EQ(lines.size(), 3u) << HostStderr();
  EXPECT_NE(lines[0].find(" GET /download 200 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" 127.0.0.1 id=2 id1=1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" HEAD /download 405 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" GET /nothing 404 "), std::string::npos) << lines[2];
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("pagehost: ", 0), 0u);  // not the journal: no priority
    EXPECT_EQ(line.find("madeUp"), std::string::npos) << line;
    EXPECT_EQ(line.find("alice"), std::string::npos) << line;
  }
  StartHost("", "access_log=no\r\n");
  Get("/download?id=2&id1=1");
  StopHost();
  EXPECT_TRUE(LogLines(" ms ").empty()) << HostStderr();
}

TEST_F(ExposureTest, BehindAFrontServerTheClientIsTheForwardedOne) {
  StartHost("", "trusted_proxies=127.0.0.1, ::1\r\n");
  testsupport::HttpRequest(port(), "GET", "/download?id=2&id1=1",
                           {{"X-Forwarded-For", "198.51.100.1, 203.0.113.9"}});
  EXPECT_EQ(Scalar("SELECT ip AS v FROM log").ToText(), "203.0.113.9");
  StartHost();  // a peer that is no proxy names itself
  Exec("DELETE FROM log");
  testsupport::HttpRequest(port(), "GET", "/download?id=2&id1=1",
                           {{"X-Forwarded-For", "203.0.113.9"}});
  EXPECT_EQ(Scalar("SELECT ip AS v FROM log").ToText(), "127.0.0.1");
}

TEST(PageHostProgram, SaysWhatItIsAndRefusesSettingsItCannotRead) {
  testsupport::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* output;  // held by standard output (status 0) or error
  };
  const Case cases[] = {
      {{"--version"}, 0, "pagehost " KAVRO_VERSION "\n"},
      {{"--help"}, 0, "max_head_bytes=65536"},
      {{"-h"}, 0, "/etc/kavro/registry.ini"},
      // A folder where the file should be: it exists and cannot be read as settings.
      {{"--config", dir.path()}, 1, ": Is a directory\n"},
      {{"--config", dir.path() + "/none.ini"}, 1, "settings file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    testsupport::Child child(KAVRO_PAGEHOST_PATH, c.args);
    EXPECT_EQ(child.Wait(seconds(20)), c.status);
    const std::string out = c.status == 0 ? child.Stdout() : child.Stderr();
    EXPECT_NE(out.find(c.output), std::string::npos) << out;
    if (c.status != 0) {
      EXPECT_EQ(out.rfind("pagehost: error ", 0), 0u) << out;
      EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
    }
  }

  // A file of someone else's, mode 0600: as root, read it as nobody.
  const std::string file = dir.path() + "/pagehost.ini";
  testsupport::WriteFile(file, "[pagehost]\nlisten=127.0.0.1:0\n");
  chmod(dir.path().c_str(), 0755);
  chmod(file.c_str(), geteuid() == 0 ? 0600 : 0);
  std::vector<std::string> args = {"--config", file};
  std::string program = KAVRO_PAGEHOST_PATH;
  if (geteuid() == 0) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
  }
  testsupport::Child child(program, args);
  EXPECT_EQ(child.Wait(seconds(20)), 1);
  EXPECT_EQ(child.Stderr(),
            "pagehost: error 13: cannot read settings file " + file + ": Permission denied\n");
}

}  // namespace
}  // namespace kavro_e2e
