/*
 * Keeps one entry per kind under one mutex: the latest message, the count not yet told and the
 * time of the last line. Note either gives out a line at once or leaves the count standing for a
 * later Note or Due. Handing out a line sets the count to zero, so no warning is counted twice.
 */
#include "pagehost/warning_tally.h"

#include "pagehost/url_text.h"

namespace pagehost {
namespace {

// The library ends its messages with a line feed, some with a blank before it.
std::string WithoutLineEnd(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

std::string Line(const std::string& message, long count) {
  std::string line = "pagehost: http: " + message;
  if (count > 1) line += " (" + std::to_string(count) + " times)";
  return line;
}

}  // namespace

std::optional<std::string> WarningTally::Note(const std::string& kind, const std::string& message,
                                              Clock::time_point now) {
  base::MutexLock lock(mutex_);
  // A new entry's written is still the clock's epoch, so the period test below must be skipped for
  // it by way of first.
  const auto [it, first] = kinds_.try_emplace(kind);
  Kind& entry = it->second;
  entry.message = LogText(WithoutLineEnd(message), /*keep_blanks=*/true);
  ++entry.count;
  if (!first && now - entry.written < period_) return std::nullopt;
  std::string line = Line(entry.message, entry.count);
  entry.count = 0;
  entry.written = now;
  return line;
}

std::vector<std::string> WarningTally::Due(Clock::time_point now) {
  base::MutexLock lock(mutex_);
  std::vector<std::string> lines;
  for (auto& [kind, entry] : kinds_) {
    if (entry.count == 0 || (now != Clock::time_point::max() && now - entry.written < period_)) {
      continue;
    }
    lines.push_back(Line(entry.message, entry.count));
    entry.count = 0;
    // Storing max() would make later differences negative, below the period, and silence the kind
    // in Note.
    if (now != Clock::time_point::max()) entry.written = now;
  }
  return lines;
}

}  // namespace pagehost
