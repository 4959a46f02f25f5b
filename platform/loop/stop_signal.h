// For a program that takes no signal but the stop signals and SIGHUP (the page host): SIGTERM,
// SIGINT and SIGHUP are blocked in every thread, so that none of the threads serving clients is
// cut short, and one thread waits for them, doing some work of its own at a fixed period
// meanwhile, and what SIGHUP asks for (a reload) when it comes. The rotation
// programs' loops take the same signals in the same way (loop.h). For the thread that waits.
#ifndef KAVRO_PLATFORM_LOOP_STOP_SIGNAL_H_
#define KAVRO_PLATFORM_LOOP_STOP_SIGNAL_H_

#include <chrono>
#include <functional>

namespace platform {

// Blocks SIGTERM, SIGINT and SIGHUP for the process. Call first thing in main, before any other
// thread exists: threads inherit the mask, and a stop signal that came before the wait is kept for
// it.
void BlockStopSignals();

// Returns once SIGTERM or SIGINT has come, calling `meanwhile` after every `period` that passes
// without one, and `hangup` (when given) on the waiting thread for every SIGHUP. Throws
// base::Error when the signals cannot be watched.
void WaitForStopSignal(std::chrono::milliseconds period, const std::function<void()>& meanwhile,
                       const std::function<void()>& hangup = {});

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_STOP_SIGNAL_H_
