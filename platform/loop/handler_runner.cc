/*
 * Runs one handler between BeginHandler and EndHandler, and turns its outcome, a return, an
 * outlived failure or a stop, into whether the loop goes on.
 */
#include "platform/loop/handler_runner.h"

#include <exception>
#include <string>

#include "base/error.h"
#include "platform/loop/log.h"

namespace platform {

HandlerRunner::HandlerRunner(const LoopOptions& options, StopListener& stops,
                             ServiceNotices& notices)
    : options_(options), stops_(stops), notices_(notices) {}

bool HandlerRunner::Run(const std::function<void()>& handler) {
  if (!stops_.BeginHandler()) return false;
  repeats_.BeginRound();
  // The destructor calls EndHandler, so that it also follows a throw; on a return it runs after
  // stopped() has been read for the result.
  struct EndHandler {
    StopListener& stops;
    ~EndHandler() { stops.EndHandler(); }
  } end{stops_};
  try {
    handler();
  } catch (const std::exception& failure) {
    if (!options_.outlives || !options_.outlives(failure)) throw;
    if (auto line = repeats_.Take(base::ErrorLine(options_.program_name, failure))) {
      LogLine(Priority::kError, *line);
    }
    notices_.Poll();
    return !stops_.stopped();
  }
  for (const std::string& line : repeats_.EndRound()) LogLine(Priority::kInfo, line);
  notices_.HandlerReturned();
  return !stops_.stopped();
}

}  // namespace platform
