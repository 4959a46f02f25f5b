// Many simultaneous requests of one member whose balance pays for exactly one view: the host
// serves them on all its worker threads at once, and the balance can only be spent once. And the
// double click: two simultaneous requests of one member for one paid address are one charge, the
// second served free as a repeat of the same day.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/component/page_host_fixture.h"

namespace kavro_e2e {
namespace {

using base::Value;

constexpr int kRequests = 50;

TEST_F(PageHostTest, MemberWhoCanPayOnceIsChargedOnce) {
  AddServer(1, "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com:21/films");
  AddTitle(1, 10);
  // A different address for every request, so that no request is made free by another one's
  // hand-out earlier the same day.
  for (int id = 1; id <= kRequests; ++id) AddAddress(id, "f" + std::to_string(id) + ".rm", 1, 0);
  AddMember("bob", 0, 10, Value::Null());

  std::atomic<int> waiting{kRequests};
  std::vector<Reply> replies(kRequests);
  std::vector<std::thread> clients;
  clients.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    clients.emplace_back([&, i] {
      testsupport::HttpConnection connection(port());
      const std::string target = "/download?id=" + std::to_string(i + 1) + "&id1=1";
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      const auto result = connection.Request("GET", target, {{"Cookie", MemberCookies("bob")}});
      if (!result) return;
      replies[i].status = result->status;
      replies[i].body = result->body;
      replies[i].set_cookies = result->Headers("Set-Cookie");
    });
  }
  for (std::thread& t : clients) t.join();

  const std::string refusal = RefusalScript("观看此影片需要10点，您的帐户余额不足，请续费后观看！");
  int served = 0;
  int refused = 0;
  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(replies[i].status, 200) << replies[i].body;
    ExpectNoSecret(replies[i].body);
    if (replies[i].body == refusal) {
      ++refused;
      EXPECT_TRUE(replies[i].set_cookies.empty());
      continue;
    }
    EXPECT_EQ(replies[i].body, "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/f" +
                                   std::to_string(i + 1) + ".rm");
    ASSERT_EQ(replies[i].set_cookies.size(), 1u);
    EXPECT_EQ(replies[i].set_cookies[0], "movie_usermoney=0; path=/");
    ++served;
  }
  EXPECT_EQ(served, 1);
  EXPECT_EQ(refused, kRequests - 1);
  EXPECT_EQ(Scalar("SELECT money_num AS v FROM user_main WHERE username = ?", {"bob"}).AsNumber(),
            0);
  EXPECT_EQ(Count("log"), 1);
  EXPECT_EQ(Scalar("SELECT num1 AS v FROM ziliao WHERE id = ?", {1}).AsNumber(), kRequests);
}

TEST_F(PageHostTest, ADoubleClickIsChargedOnce) {
  constexpr int kMembers = 50;
  AddServer(1, "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com:21/films");
  AddAddress(1, "a.rm", 1, 0);
  AddTitle(1, 10);
  for (int m = 0; m < kMembers; ++m) AddMember("m" + std::to_string(m), 0, 100, Value::Null());

  // Both requests of every member start together; the members one after the other.
  constexpr char kAddress[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/a.rm";
  int delivered = 0;
  int charged_members = 0;
  for (int m = 0; m < kMembers; ++m) {
    const std::string name = "m" + std::to_string(m);
    std::atomic<int> waiting{2};
    Reply replies[2];
    std::vector<std::thread> clicks;
    for (Reply& reply : replies) {
      clicks.emplace_back([&, name] {
        testsupport::HttpConnection connection(port());
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        const auto result =
            connection.Request("GET", "/download?id=1&id1=1", {{"Cookie", MemberCookies(name)}});
        if (!result) return;
        reply.status = result->status;
        reply.body = result->body;
        reply.set_cookies = result->Headers("Set-Cookie");
      });
    }
    for (std::thread& t : clicks) t.join();
    int cookies = 0;
    for (const Reply& reply : replies) {
      EXPECT_EQ(reply.status, 200) << name << ": " << reply.body;
      if (reply.body == kAddress) ++delivered;
      cookies += static_cast<int>(reply.set_cookies.size());
    }
    EXPECT_EQ(cookies, 1) << name << ": the charged click alone shows the new balance";
    const double balance =
        Scalar("SELECT money_num AS v FROM user_main WHERE username = ?", {name}).AsNumber();
    if (balance == 90) ++charged_members;
    EXPECT_GE(balance, 90) << name << " charged twice";
  }
  EXPECT_EQ(charged_members, kMembers);
  EXPECT_EQ(delivered, 2 * kMembers);
  EXPECT_EQ(Count("log"), 2 * kMembers);
  EXPECT_EQ(Scalar("SELECT SUM(money_num) AS v FROM user_main").AsNumber(), kMembers * 90);
}

}  // namespace
}  // namespace kavro_e2e
