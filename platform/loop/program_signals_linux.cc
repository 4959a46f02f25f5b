// The program's signals through signalfd(2).
#include "platform/loop/program_signals_linux.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"

namespace platform {
namespace {

sigset_t SetOf(std::initializer_list<int> numbers) {
  sigset_t set;
  sigemptyset(&set);
  for (int number : numbers) sigaddset(&set, number);
  return set;
}

int Open(const sigset_t& signals) {
  // The -1 asks for a new descriptor. SFD_NONBLOCK matters to TakeStop and TakeEvent: with nothing
  // waiting, their read fails at once instead of stalling the loop.
  const int fd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) throw base::SystemError("signalfd", errno);
  return fd;
}

}  // namespace

// Keep this equal to the two sets below together: a signal blocked but in neither would never be
// taken.
sigset_t ProgramSignals() { return SetOf({SIGUSR1, SIGHUP, SIGTERM, SIGINT}); }

int OpenStopSignals() { return Open(SetOf({SIGTERM, SIGINT})); }

int OpenEventSignals() { return Open(SetOf({SIGUSR1, SIGHUP})); }

bool TakeStop(int stop_fd) {
  signalfd_siginfo info{};
  return read(stop_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

SignalEvent TakeEvent(int event_fd) {
  signalfd_siginfo info{};
  // Returns at the first known signal, so others stay queued for the next call; a failed read ends
  // the search.
  while (read(event_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGUSR1) return SignalEvent::kClick;
    if (info.ssi_signo == SIGHUP) return SignalEvent::kServiceEvent;
  }
  return SignalEvent::kNone;
}

}  // namespace platform
