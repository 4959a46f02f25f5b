// Which lines of a run that repeats unchanged get written. A program that does the same work
// round after round (a rotation pass every 5 s) would otherwise tell the same warning every round,
// 17,280 times a day: a line is written when its run begins, at most once an hour while it lasts
// (with how many times it came meanwhile), and once when a whole round has gone by without it.
// Lines are told apart by their text alone.
//
// Thread rule: a RepeatFilter belongs to one thread.
#ifndef KAVRO_PLATFORM_LOOP_REPEAT_FILTER_H_
#define KAVRO_PLATFORM_LOOP_REPEAT_FILTER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class RepeatFilter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit RepeatFilter(Clock clock = std::chrono::steady_clock::now,
                        std::chrono::seconds every = std::chrono::hours(1));

  // A round begins: a run whose line does not come again before EndRound has ended.
  void BeginRound();
  // What to write for `line` now: the line when its run begins; "<line> (again, N times since
  // last told)" once `every` has passed since it was last written; otherwise nothing.
  std::optional<std::string> Take(const std::string& line);
  // The round has ended: "<line> (no longer, after N times)" for every run of more than one
  // whose line did not come in it. A round that is never ended (one cut short) ends no run.
  std::vector<std::string> EndRound();

 private:
  struct Run {
    uint64_t times = 0;       // in all
    uint64_t since_told = 0;  // since it was last written
    uint64_t last_round = 0;  // the round it came last in
    std::chrono::steady_clock::time_point told;
  };

  Clock clock_;
  std::chrono::seconds every_;
  uint64_t round_ = 0;
  std::map<std::string, Run> runs_;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_REPEAT_FILTER_H_
