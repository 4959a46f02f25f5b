// The status listener: off unless status_listen= is set; /healthz tells whether the central
// database answers, /metrics what the pages came to, in the Prometheus text format.
#include <gtest/gtest.h>

#include <string>

#include "tests/component/page_host_fixture.h"
#include "tests/support/http_client.h"

namespace kavro_e2e {
namespace {

class StatusTest : public PageHostTest {
 protected:
  // Starts the host with a status listener on a free loopback port and returns that port.
  int StartWithStatus(const std::string& movie_conn = "") {
    StartHost(movie_conn, "status_listen=127.0.0.1:0\r\n");
    const std::string needle = "pagehost: status listening on 127.0.0.1:";
    EXPECT_TRUE(WaitForHostStderr(needle)) << HostStderr();
    const std::string err = HostStderr();
    const size_t at = err.find(needle);
    return at == std::string::npos ? 0 : std::stoi(err.substr(at + needle.size()));
  }
};

TEST_F(StatusTest, OffUnlessAsked) {
  EXPECT_EQ(HostStderr().find("status listening"), std::string::npos) << HostStderr();
}

TEST_F(StatusTest, HealthAndMetricsOfTheRunningHost) {
  AddServerWithPaidAndFreeAddress();
  AddMember("alice", 0, 100, base::Value::Null());
  AddMember("bob", 0, 1, base::Value::Null());
  const int status_port = StartWithStatus();
  ASSERT_GT(status_port, 0);

  const auto health = testsupport::HttpRequest(status_port, "GET", "/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");

  EXPECT_EQ(Get("/download?id=1&id1=1", MemberCookies("alice")).status, 200);
  EXPECT_EQ(Get("/download?id=1&id1=1", MemberCookies("bob")).status, 200);
  EXPECT_EQ(Get("/download?id=2&id1=1").status, 200);
  ASSERT_TRUE(WaitForHostStderr("id=2 id1=1 outcome=free\n")) << HostStderr();
  const auto metrics = testsupport::HttpRequest(status_port, "GET", "/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  for (const char* line : {
           "kavro_page_requests_total{page=\"download\",outcome=\"handed-out\"} 1\n",
           "kavro_page_requests_total{page=\"download\",outcome=\"refused:balance\"} 1\n",
           "kavro_page_requests_total{page=\"download\",outcome=\"free\"} 1\n",
           "kavro_points_charged_total 10\n",
           "kavro_database_errors_total 0\n",
           "kavro_page_request_seconds_count 3\n",
       }) {
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
  }
  const auto other = testsupport::HttpRequest(status_port, "GET", "/download?id=1&id1=1");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
  ExpectNoSecret(health->body + metrics->body);
}

TEST_F(StatusTest, ADatabaseThatDoesNotAnswerIsUnhealthy) {
  const int status_port =
      StartWithStatus(std::string("Driver={no such driver};uid=sa;pwd=") + kSqlitePassword + ";");
  ASSERT_GT(status_port, 0);
  const auto health = testsupport::HttpRequest(status_port, "GET", "/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_EQ(health->body.rfind("error ", 0), 0u) << health->body;
  EXPECT_EQ(health->body.find(kSqlitePassword), std::string::npos) << health->body;
}

}  // namespace
}  // namespace kavro_e2e
