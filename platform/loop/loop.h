// The rotation program's events and the loops that deliver them: the headless loop (loop_posix.cc)
// and the window (window_fltk.cc). Both deliver the same events with the same rules: one thread,
// each handler runs to its end before the next event; ticks that fall due during a handler
// coalesce into at most one; a click during a handler runs after it.
//
// Signals: SIGUSR1 is a click of the button, SIGHUP the service-host event (ignored when there is
// no handler for it), SIGTERM / SIGINT close the program after the running handler: a stop is
// looked for before every handler, so none of the events that were waiting with it runs. A stop
// is taken on a thread of its own (stop_listener.h), so that one that comes during a handler can
// cut short what the handler waits for (LoopOptions::stop_during_handler). Call
// BlockProgramSignals() first thing in main, before any other thread exists, so that no signal is
// lost or kills the program before a loop runs.
//
// A handler's failure ends the loop with one error line and status 1, unless the program outlives
// it (LoopOptions::outlives): then the loop writes the error line and waits for the next event.
// An error line that comes again unchanged, handler after handler, is written as RepeatFilter
// (repeat_filter.h) says: when it begins, once an hour, and when a handler returns normally.
//
// The service manager (service.h): when it asks for a watchdog (systemd: WatchdogSec=), the loops
// tell it WATCHDOG=1 at half that interval, from their own thread, while they wait and between
// handlers, never during one: a handler that hangs longer gets the program restarted. With
// `ready_after_first_handler` they tell it READY=1 once the first tick, click or service event has
// been handled without a failure. A handler that wants the service manager to show how its work
// went calls NotifyStatus (service.h) itself.
//
// Thread rule: a loop runs on the thread that calls it, the program's main thread, and so do all
// its handlers; ReportFailure may be called from any thread.
#ifndef KAVRO_PLATFORM_LOOP_LOOP_H_
#define KAVRO_PLATFORM_LOOP_LOOP_H_

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace platform {

struct EventHandlers {
  std::function<void()> load;           // once, before the timer starts
  std::function<void()> tick;           // every interval from start; first one after one interval
  std::function<void()> click;          // the button, or SIGUSR1
  std::function<void()> service_event;  // SIGHUP; empty: ignored
};

struct LoopOptions {
  std::string program_name;                  // for the error line
  std::chrono::milliseconds interval{5000};  // timer interval
  std::function<void()> ready;               // called once the timer runs
  // READY=1 to the service manager once the first handler (not Load) has returned normally, so
  // that a start whose first pass fails is a failed start.
  bool ready_after_first_handler = false;
  // Called once, on the stop listener's thread, when a stop comes while a handler runs. Empty:
  // the handler runs to its end.
  std::function<void()> stop_during_handler;
  // Whether the program outlives this failure of a handler. Empty: it outlives none.
  std::function<bool(const std::exception&)> outlives;
};

// Blocks SIGUSR1, SIGHUP, SIGTERM and SIGINT for the process; the loops take them from a signalfd.
// Ignores SIGPIPE: a standard error whose reader has gone fails the writes of log lines (log.h
// counts them), and never ends the program.
void BlockProgramSignals();

// Runs until SIGTERM / SIGINT (returns 0) or until a handler throws what the program does not
// outlive: then writes one line "<program>: error <number>: <description>" to standard error and
// returns 1.
int RunHeadlessLoop(const EventHandlers& handlers, const LoopOptions& options);

// Writes the error line of a failure to standard error; returns the line without its newline.
std::string ReportFailure(const std::string& program_name, const std::exception& failure);

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_LOOP_H_
