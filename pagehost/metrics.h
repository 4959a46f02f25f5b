// What the status listener's /metrics tells, in the Prometheus text format: the page requests by
// page and outcome, the points charged, the pages that failed on the database, how long requests
// took, how long the pages ran on the workers and how long requests waited for one, and the
// connections open now. The outcome and the points are what the page told for its
// access line (HttpReply's log: "outcome=handed-out points=10").
//
// Thread rule: safe for concurrent use; requests end on the HTTP library's thread while the
// status listener's thread reads.
#ifndef KAVRO_PAGEHOST_METRICS_H_
#define KAVRO_PAGEHOST_METRICS_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace pagehost {

// The value of `key` in a page's log ("outcome" in " outcome=free points=0"), or empty.
std::string PageLogValue(const std::string& log, const std::string& key);

class Metrics {
 public:
  // The upper bounds, in seconds, of the request time buckets.
  static constexpr std::array<double, 11> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                      0.5,   1,    2.5,   5,    10};

  // A request to a page (`operation`, "download") that ended after `took`, with what its page
  // told (`page_log`; empty for a request the host answered without a page) and whether it
  // failed on the database.
  void PageRequestEnded(const std::string& operation, const std::string& page_log,
                        std::chrono::duration<double> took, bool database_error) EXCLUDES(mutex_);

  // A page ran on a worker for `ran`, after its request had waited `waited` for one.
  void PageRan(std::chrono::duration<double> waited, std::chrono::duration<double> ran)
      EXCLUDES(mutex_);

  // The text of /metrics, with `open_connections` as the connections open now.
  std::string Text(int open_connections) const EXCLUDES(mutex_);

 private:
  mutable base::Mutex mutex_;
  std::map<std::pair<std::string, std::string>, uint64_t> requests_ GUARDED_BY(mutex_);
  uint64_t points_ GUARDED_BY(mutex_) = 0;
  uint64_t database_errors_ GUARDED_BY(mutex_) = 0;
  std::array<uint64_t, kBuckets.size()> buckets_ GUARDED_BY(mutex_) = {};
  uint64_t count_ GUARDED_BY(mutex_) = 0;
  double seconds_ GUARDED_BY(mutex_) = 0;
  uint64_t pages_run_ GUARDED_BY(mutex_) = 0;
  double waited_seconds_ GUARDED_BY(mutex_) = 0;
  double ran_seconds_ GUARDED_BY(mutex_) = 0;
};

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_METRICS_H_
