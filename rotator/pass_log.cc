/*
 * Keeps the tally of a pass and words its log lines and summary. Begin clears the counts, starts
 * the clock and opens a round of the repeat filter; Server and ServerFailed each raise a count and
 * write a line; End closes the round and hands the counts back. Server, ServerFailed and End's
 * summary go through Write, which adds the program's name and passes warnings and errors through
 * the filter.
 */
#include "rotator/pass_log.h"

#include <cstdio>
#include <utility>

#include "base/error.h"
#include "rotator/server_values.h"

namespace rotator {

namespace {

// The failed servers a status line names; the rest are counted.
constexpr size_t kServersNamed = 5;

struct OutcomeText {
  const char* text;
  platform::Priority priority;
};

// A server the site does not list, or one that vanished, is a warning: the site's own lists
// disagree (a catalogue row "Real1" against a serv row "real1" was skipped silently for ever).
OutcomeText TextOf(ServerOutcome outcome) {
  switch (outcome) {
    case ServerOutcome::kRenewed:
      return {"renewed", platform::Priority::kInfo};
    case ServerOutcome::kNotDue:
      return {"not due", platform::Priority::kInfo};
    case ServerOutcome::kNoServRow:
      return {"no serv row", platform::Priority::kWarning};
    case ServerOutcome::kNotInCatalogue:
      return {"not in catalogue", platform::Priority::kWarning};
    case ServerOutcome::kNameTaken:
      return {"new account name registered already", platform::Priority::kWarning};
  }
  // Reached only by a value that is no enumerator; without a default, compilers can warn of an
  // outcome left out above.
  return {"?", platform::Priority::kWarning};
}

}  // namespace

std::string CountsText(const PassCounts& counts) {
  std::string text =
      std::to_string(counts.renewed) + " renewed, " + std::to_string(counts.not_due) + " not due";
  // Renewed and not due are told even at 0; these follow in this order when not 0, as in "2
  // renewed, 1 not due, 1 without serv row, 0.4 s".
  const std::pair<int, const char*> others[] = {
      {counts.no_serv_row, " without serv row"},
      {counts.not_in_catalogue, " not in catalogue"},
      {counts.name_taken, " with a name taken"},
      {counts.failed, " failed"},
  };
  for (const auto& [count, what] : others) {
    if (count != 0) text += ", " + std::to_string(count) + what;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, ", %.1f s", counts.seconds);
  return text + seconds;
}

std::string StatusText(const PassCounts& counts) {
  std::string text = CountsText(counts);
  if (counts.failed_servers.empty()) return text;
  text += "; failed: ";
  for (size_t i = 0; i < counts.failed_servers.size() && i < kServersNamed; ++i) {
    if (i > 0) text += ", ";
    text += counts.failed_servers[i];
  }
  // Seven failed servers give five names and " and 2 more"; exactly five give no tail.
  if (counts.failed_servers.size() > kServersNamed) {
    text += " and " + std::to_string(counts.failed_servers.size() - kServersNamed) + " more";
  }
  return text;
}

PassLog::PassLog(std::string program, LogSink sink, platform::RepeatFilter repeats)
    : program_(std::move(program)), sink_(std::move(sink)), repeats_(std::move(repeats)) {}

void PassLog::Begin() {
  // Also drops what a pass that never reached End had counted.
  counts_ = {};
  started_ = std::chrono::steady_clock::now();
  repeats_.BeginRound();
}

void PassLog::Server(bool streaming, const base::Value& name, ServerOutcome outcome, int slot) {
  // Indexed by the enumerator's value, so the order must match ServerOutcome: kNoServRow is 2 and
  // raises no_serv_row. A new outcome needs its counter here.
  int* const count[] = {&counts_.renewed, &counts_.not_due, &counts_.no_serv_row,
                        &counts_.not_in_catalogue, &counts_.name_taken};
  ++*count[static_cast<int>(outcome)];
  const OutcomeText what = TextOf(outcome);
  std::string text = ServerLabel(streaming, name) + ": " + what.text;
  if (slot != 0) text += " slot " + std::to_string(slot);
  Write(what.priority, text);
}

void PassLog::ServerFailed(bool streaming, const base::Value& name, const std::exception& failure) {
  const std::string server = ServerLabel(streaming, name);
  ++counts_.failed;
  counts_.failed_servers.push_back(server);
  base::Error error = base::ErrorOf(failure);
  // The steps name the server in what they throw; a failure from elsewhere gets its name here.
  if (error.description().rfind(server + ":", 0) != 0) {
    // The number is kept. The colon in the test stops "real1" from matching a text that begins
    // with "real10:".
    error = base::Error(error.number(), server + ": " + error.description());
  }
  Write(platform::Priority::kError, base::ErrorText(error));
}

PassCounts PassLog::End() {
  counts_.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // These lines were given to the filter with the program's name already in front, so they skip
  // Write, which would add it twice.
  for (const std::string& ended : repeats_.EndRound()) {
    if (sink_) sink_(platform::Priority::kInfo, ended);
  }
  Write(platform::Priority::kInfo, "pass ended: " + CountsText(counts_));
  return counts_;
}

void PassLog::Write(platform::Priority priority, const std::string& text) {
  if (!sink_) return;
  std::string line = program_ + ": " + text;
  // Information bypasses the filter, so "renewed" shows at every pass; the filter returns nothing
  // for a repeat to be held back.
  if (priority == platform::Priority::kInfo) {
    sink_(priority, line);
  } else if (std::optional<std::string> told = repeats_.Take(line)) {
    sink_(priority, *told);
  }
}

}  // namespace rotator
