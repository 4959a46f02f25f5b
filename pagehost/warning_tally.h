// The HTTP library's warnings, tallied: a client can make the library warn at will (one warning
// per bad request), so a warning's kind goes to the log the first time it comes and after that at
// most once a period, with how many came since its last line. A kind is what the library means (its
// message before the details are put in); the line shows the latest message of the kind, with
// every byte that is not printable ASCII as %XX. Safe for concurrent use from multiple threads.
#ifndef KAVRO_PAGEHOST_WARNING_TALLY_H_
#define KAVRO_PAGEHOST_WARNING_TALLY_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace pagehost {

class WarningTally {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WarningTally(std::chrono::seconds period) : period_(period) {}

  // One warning of `kind` reading `message`. Returns the line to write now, if any.
  std::optional<std::string> Note(const std::string& kind, const std::string& message,
                                  Clock::time_point now) EXCLUDES(mutex_);
  // The lines of the kinds that came again since their last line and whose period has passed at
  // `now` (Clock::time_point::max(): every one that came again, as when the host stops).
  std::vector<std::string> Due(Clock::time_point now) EXCLUDES(mutex_);

 private:
  struct Kind {
    std::string message;  // the latest, as shown
    long count = 0;       // since the last line
    Clock::time_point written;
  };

  const std::chrono::seconds period_;
  base::Mutex mutex_;
  std::map<std::string, Kind> kinds_ GUARDED_BY(mutex_);
};

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_WARNING_TALLY_H_
