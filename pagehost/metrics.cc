/*
 * Keeps running totals of page requests and page runs and prints them as Prometheus text.
 * PageRequestEnded takes the outcome and the points from the page's log through PageLogValue, and
 * PageRan adds the worker times. Text prints the totals without resetting them, since a Prometheus
 * counter must not fall between scrapes. All three methods hold the same mutex, so a scrape never
 * sees half of one request's additions.
 */
#include "pagehost/metrics.h"

#include <cstdio>
#include <optional>

#include "base/text.h"

namespace pagehost {

namespace {

// Nine significant digits hide binary rounding: 0.001 + 0.002 prints as 0.003. The longest result,
// sign and exponent included, fits well within 32 characters.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

std::string PageLogValue(const std::string& log, const std::string& key) {
  // The leading space and the "=" make the whole key match, so "outcome" is not found in "
  // xoutcome=free".
  const std::string wanted = " " + key + "=";
  // The added space lets a key at the very start of the log match too.
  const std::string padded = " " + log;
  const size_t at = padded.find(wanted);
  // A missing key and a key with an empty value both give an empty string.
  if (at == std::string::npos) return {};
  const size_t begin = at + wanted.size();
  const size_t end = padded.find(' ', begin);
  return padded.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

void Metrics::PageRequestEnded(const std::string& operation, const std::string& page_log,
                               std::chrono::duration<double> took, bool database_error) {
  std::string outcome = PageLogValue(page_log, "outcome");
  // Only the outcome's word and its reason's: what a page tells is no label of ours otherwise.
  for (char& c : outcome) {
    // A quote, backslash or line break would break the label's syntax. Digits and capitals are
    // replaced as well, so a"b becomes a_b.
    const bool plain = (c >= 'a' && c <= 'z') || c == '-' || c == ':';
    if (!plain) c = '_';
  }
  if (outcome.empty()) outcome = "none";
  const std::optional<long long> points =
      base::WholeNumberIn(PageLogValue(page_log, "points"), 0, 1LL << 40);
  const double seconds = took.count();
  // Taken only after the parsing, so the lock covers just the additions.
  base::MutexLock lock(mutex_);
  ++requests_[{operation, outcome}];
  if (points) points_ += static_cast<uint64_t>(*points);
  if (database_error) ++database_errors_;
  // The buckets are cumulative: 30 ms counts in 0.05 and in each larger bound, while 20 s counts
  // in none of them and shows only in count_.
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++buckets_[i];
  }
  ++count_;
  seconds_ += seconds;
}

void Metrics::PageRan(std::chrono::duration<double> waited, std::chrono::duration<double> ran) {
  base::MutexLock lock(mutex_);
  ++pages_run_;
  waited_seconds_ += waited.count();
  ran_seconds_ += ran.count();
}

std::string Metrics::Text(int open_connections) const {
  base::MutexLock lock(mutex_);
  std::string text =
      "# HELP kavro_page_requests_total Page requests by page and what they came to.\n"
      "# TYPE kavro_page_requests_total counter\n";
  // The map keeps its keys sorted, so the lines come out by page, then by outcome.
  for (const auto& [key, count] : requests_) {
    text += "kavro_page_requests_total{page=\"" + key.first + "\",outcome=\"" + key.second +
            "\"} " + std::to_string(count) + "\n";
  }
  text +=
      "# HELP kavro_points_charged_total Points charged to members.\n"
      "# TYPE kavro_points_charged_total counter\n"
      "kavro_points_charged_total " +
      std::to_string(points_) +
      "\n"
      "# HELP kavro_database_errors_total Pages that failed on the database.\n"
      "# TYPE kavro_database_errors_total counter\n"
      "kavro_database_errors_total " +
      std::to_string(database_errors_) +
      "\n"
      "# HELP kavro_page_request_seconds How long page requests took, from request line to end.\n"
      "# TYPE kavro_page_request_seconds histogram\n";
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    text += "kavro_page_request_seconds_bucket{le=\"" + Number(kBuckets[i]) + "\"} " +
            std::to_string(buckets_[i]) + "\n";
  }
  // The +Inf bucket and the count must agree in a histogram, so both print count_.
  text += "kavro_page_request_seconds_bucket{le=\"+Inf\"} " + std::to_string(count_) + "\n" +
          "kavro_page_request_seconds_sum " + Number(seconds_) + "\n" +
          "kavro_page_request_seconds_count " + std::to_string(count_) + "\n" +
          "# HELP kavro_pages_run_total Pages run on the workers.\n"
          "# TYPE kavro_pages_run_total counter\n"
          "kavro_pages_run_total " +
          std::to_string(pages_run_) + "\n" +
          "# HELP kavro_page_run_seconds_total Time the pages ran on the workers.\n"
          "# TYPE kavro_page_run_seconds_total counter\n"
          "kavro_page_run_seconds_total " +
          Number(ran_seconds_) + "\n" +
          "# HELP kavro_worker_wait_seconds_total Time page requests waited for a worker.\n"
          "# TYPE kavro_worker_wait_seconds_total counter\n"
          "kavro_worker_wait_seconds_total " +
          Number(waited_seconds_) + "\n" +
          "# HELP kavro_open_connections Client connections open now.\n"
          "# TYPE kavro_open_connections gauge\n"
          "kavro_open_connections " +
          std::to_string(open_connections) + "\n";
  return text;
}

}  // namespace pagehost
