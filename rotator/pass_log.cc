/*
 * Counts what a pass does with its servers and turns each outcome into a line for the sink. Begin
 * zeroes the counts and starts the clock, Server adds one outcome and writes its line, and End
 * takes the time, writes the summary and hands the counts back. The counts are kept between these
 * calls, so Begin has to come before the first Server of a pass.
 */
#include "rotator/pass_log.h"

#include <cstdio>
#include <utility>

#include "rotator/server_values.h"

namespace rotator {

namespace {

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
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new outcome is left out.
  return {"?", platform::Priority::kWarning};
}

}  // namespace

std::string CountsText(const PassCounts& counts) {
  std::string text =
      std::to_string(counts.renewed) + " renewed, " + std::to_string(counts.not_due) + " not due";
  const std::pair<int, const char*> others[] = {
      {counts.no_serv_row, " without serv row"},
      {counts.not_in_catalogue, " not in catalogue"},
      {counts.name_taken, " with a name taken"},
  };
  for (const auto& [count, what] : others) {
    if (count != 0) text += ", " + std::to_string(count) + what;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, ", %.1f s", counts.seconds);
  return text + seconds;
}

PassLog::PassLog(std::string program, LogSink sink)
    : program_(std::move(program)), sink_(std::move(sink)) {}

void PassLog::Begin() {
  counts_ = {};
  started_ = std::chrono::steady_clock::now();
}

void PassLog::Server(bool streaming, const base::Value& name, ServerOutcome outcome, int slot) {
  // The outcome's number is the index, so this array must keep the order of ServerOutcome:
  // kNameTaken is 4 and raises name_taken. An enumerator added or moved there needs the same
  // change here, or a wrong counter, or memory past the array, is written.
  int* const count[] = {&counts_.renewed, &counts_.not_due, &counts_.no_serv_row,
                        &counts_.not_in_catalogue, &counts_.name_taken};
  ++*count[static_cast<int>(outcome)];
  const OutcomeText what = TextOf(outcome);
  std::string text = ServerLabel(streaming, name) + ": " + what.text;
  if (slot != 0) text += " slot " + std::to_string(slot);
  Write(what.priority, text);
}

PassCounts PassLog::End() {
  // A steady clock is not moved when the system time is set, so the duration cannot turn negative.
  counts_.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  Write(platform::Priority::kInfo, "pass ended: " + CountsText(counts_));
  return counts_;
}

void PassLog::Write(platform::Priority priority, const std::string& text) const {
  // Calling an empty std::function throws; without a sink the lines are dropped and the counting
  // goes on.
  if (sink_) sink_(priority, program_ + ": " + text);
}

}  // namespace rotator
