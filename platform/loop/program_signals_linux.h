// The program's signals as its event loops take them, through signalfd: the stop signals
// (SIGTERM, SIGINT) on one descriptor, which a loop reads before every handler so that a stop
// asked for during a handler is seen before the next one runs, and the event signals (SIGUSR1,
// the button; SIGHUP, the service event) on another. The signals must be blocked
// (BlockProgramSignals, loop.h). For the thread that runs the loop.
#ifndef KAVRO_PLATFORM_LOOP_PROGRAM_SIGNALS_LINUX_H_
#define KAVRO_PLATFORM_LOOP_PROGRAM_SIGNALS_LINUX_H_

#include <signal.h>

namespace platform {

// All four.
sigset_t ProgramSignals();

// Non-blocking descriptors of the stop and of the event signals; throw base::Error on failure.
int OpenStopSignals();
int OpenEventSignals();

// True when a stop signal was waiting on `stop_fd`; it is taken.
bool TakeStop(int stop_fd);

enum class SignalEvent { kNone, kClick, kServiceEvent };

// The next event signal waiting on `event_fd` (taken), or kNone.
SignalEvent TakeEvent(int event_fd);

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_PROGRAM_SIGNALS_LINUX_H_
