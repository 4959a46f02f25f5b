/*
 * Keeps one run per line text, stamped with the round that last took it; Take decides what is
 * written, and EndRound drops the runs whose stamp is old.
 */
#include "platform/loop/repeat_filter.h"

#include <utility>

namespace platform {

RepeatFilter::RepeatFilter(Clock clock, std::chrono::seconds every)
    : clock_(std::move(clock)), every_(every) {}

void RepeatFilter::BeginRound() { ++round_; }

std::optional<std::string> RepeatFilter::Take(const std::string& line) {
  const auto now = clock_();
  auto [found, begins] = runs_.try_emplace(line);
  Run& run = found->second;
  ++run.times;
  run.last_round = round_;
  if (begins) {
    run.told = now;
    return line;
  }
  ++run.since_told;
  // With a line every 5 s and an hour's limit, the 720th repeat comes at 3600 s, is no longer
  // below the limit and is told as 720 times.
  if (now - run.told < every_) return std::nullopt;
  std::string told =
      line + " (again, " + std::to_string(run.since_told) + " times since last told)";
  run.told = now;
  run.since_told = 0;
  return told;
}

std::vector<std::string> RepeatFilter::EndRound() {
  std::vector<std::string> ended;
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (it->second.last_round == round_) {
      ++it;
      continue;
    }
    // A line that came once was told once: it repeated nothing that could now end.
    if (it->second.times > 1) {
      ended.push_back(it->first + " (no longer, after " + std::to_string(it->second.times) +
                      " times)");
    }
    // erase returns the next run, so the loop header advances nothing.
    it = runs_.erase(it);
  }
  return ended;
}

}  // namespace platform
