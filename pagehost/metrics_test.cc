/*
 * Checks the log parser on its own, then feeds a handful of requests and page runs to one Metrics
 * object and looks for the expected lines in its text. The times are chosen to fall in different
 * buckets, so that the cumulative counts can be told apart.
 */
#include "pagehost/metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace pagehost {
namespace {

using std::chrono::milliseconds;

TEST(PageLogValue, FindsAKeyAmongTheEntries) {
  // An absent key, a key that is only the tail of a longer one and an empty log must all give an
  // empty value.
  const struct {
    const char* log;
    const char* key;
    const char* value;
  } cases[] = {
      {" outcome=handed-out points=10", "outcome", "handed-out"},
      {" outcome=handed-out points=10", "points", "10"},
      {" outcome=free", "points", ""},
      {" xoutcome=free", "outcome", ""},
      {"", "outcome", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageLogValue(c.log, c.key), c.value) << c.log << " " << c.key;
  }
}

TEST(Metrics, CountsRequestsPointsErrorsAndTimes) {
  Metrics metrics;
  metrics.PageRequestEnded("download", " outcome=handed-out points=10", milliseconds(3), false);
  metrics.PageRequestEnded("download", " outcome=handed-out points=5", milliseconds(30), false);
  metrics.PageRequestEnded("realplay", " outcome=refused:balance", milliseconds(700), false);
  // Longer than the largest bound of 10 s, so it raises only the +Inf bucket and the count.
  metrics.PageRequestEnded("download", " outcome=error", milliseconds(20000), true);
  metrics.PageRequestEnded("download", "", milliseconds(1), false);  // answered by the host
  // A page's own words become no label of their own.
  metrics.PageRequestEnded("download", " outcome=a\"b", milliseconds(1), false);
  metrics.PageRan(milliseconds(2), milliseconds(250));
  metrics.PageRan(milliseconds(1), milliseconds(500));
  const std::string text = metrics.Text(7);
  // Three requests took at most 5 ms (3, 1 and 1), the 30 ms one makes four by 0.05, and the 700
  // ms one makes five by 1. The closing line break in each string matters: without it, a count of
  // 1 would also match 15.
  for (const char* line : {
           "kavro_page_requests_total{page=\"download\",outcome=\"handed-out\"} 2\n",
           "kavro_page_requests_total{page=\"realplay\",outcome=\"refused:balance\"} 1\n",
           "kavro_page_requests_total{page=\"download\",outcome=\"error\"} 1\n",
           "kavro_page_requests_total{page=\"download\",outcome=\"none\"} 1\n",
           "kavro_page_requests_total{page=\"download\",outcome=\"a_b\"} 1\n",
           "kavro_points_charged_total 15\n",
           "kavro_database_errors_total 1\n",
           "kavro_page_request_seconds_bucket{le=\"0.005\"} 3\n",
           "kavro_page_request_seconds_bucket{le=\"0.05\"} 4\n",
           "kavro_page_request_seconds_bucket{le=\"1\"} 5\n",
           "kavro_page_request_seconds_bucket{le=\"10\"} 5\n",
           "kavro_page_request_seconds_bucket{le=\"+Inf\"} 6\n",
           "kavro_page_request_seconds_count 6\n",
           "kavro_pages_run_total 2\n",
           "kavro_page_run_seconds_total 0.75\n",
           "kavro_worker_wait_seconds_total 0.003\n",
           "kavro_open_connections 7\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // Every family is declared once, before its samples.
  EXPECT_NE(text.find("# TYPE kavro_page_request_seconds histogram\n"), std::string::npos);
  // The text format wants a line feed after the last line too.
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace pagehost
