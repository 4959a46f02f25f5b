// For the loops of this folder (loop_posix.cc, window_fltk.cc): how both run one event's handler.
// A handler runs only when no stop has come; a stop during it goes to the program's
// stop_during_handler. A failure the program outlives (LoopOptions::outlives) is written as the
// program's error line, its repeats as RepeatFilter says, and the loop goes on; any other failure
// goes on to the loop, which ends with it. READY=1 and the watchdog follow a handler that
// returned normally (service_notices.h).
//
// Thread rule: for the thread that runs the loop.
#ifndef KAVRO_PLATFORM_LOOP_HANDLER_RUNNER_H_
#define KAVRO_PLATFORM_LOOP_HANDLER_RUNNER_H_

#include <functional>

#include "platform/loop/loop.h"
#include "platform/loop/repeat_filter.h"
#include "platform/loop/service_notices.h"
#include "platform/loop/stop_listener.h"

namespace platform {

class HandlerRunner {
 public:
  // All three must outlive the runner.
  HandlerRunner(const LoopOptions& options, StopListener& stops, ServiceNotices& notices);

  // Runs `handler` to its end unless a stop came first. False when the loop must end: a stop
  // came before it or while it ran. Throws what the handler threw and the program does not
  // outlive.
  bool Run(const std::function<void()>& handler);

 private:
  const LoopOptions& options_;
  StopListener& stops_;
  ServiceNotices& notices_;
  RepeatFilter repeats_;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_HANDLER_RUNNER_H_
