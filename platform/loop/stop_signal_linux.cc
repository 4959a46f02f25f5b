// The stop signals through the loops' signalfd, waited for with poll().
#include <errno.h>
#include <poll.h>
#include <signal.h>

#include "base/error.h"
#include "platform/loop/program_signals_linux.h"
#include "platform/loop/stop_signal.h"
#include "platform/unique_fd_posix.h"

namespace platform {

// SIG_BLOCK adds the three to the caller's mask and leaves the rest of it as it was. Blocked, they
// stay pending instead of ending the process, until WaitForStopSignal reads them from its
// descriptors.
void BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForStopSignal(std::chrono::milliseconds period, const std::function<void()>& meanwhile,
                       const std::function<void()>& hangup) {
  const UniqueFd stop_fd(OpenStopSignals());
  const UniqueFd event_fd(OpenEventSignals());
  pollfd fds[2] = {{stop_fd.get(), POLLIN, 0}, {event_fd.get(), POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 2, static_cast<int>(period.count()));
    if (ready < 0) {
      // An interrupted poll starts again with the full period, without a call of `meanwhile`.
      if (errno == EINTR) continue;
      throw base::SystemError("poll", errno);
    }
    // Looked at before SIGHUP: when both are pending, the wait ends and `hangup` is not called.
    if (ready > 0 && TakeStop(stop_fd.get())) return;
    while (TakeEvent(event_fd.get()) == SignalEvent::kServiceEvent) {
      if (hangup) hangup();
    }
    meanwhile();
  }
}

}  // namespace platform
