// The stop signals through the loops' signalfd, waited for with poll().
#include <errno.h>
#include <poll.h>
#include <signal.h>

#include "base/error.h"
#include "platform/loop/program_signals_linux.h"
#include "platform/loop/stop_signal.h"
#include "platform/unique_fd_posix.h"

namespace platform {

void BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForStopSignal(std::chrono::milliseconds period, const std::function<void()>& meanwhile) {
  const UniqueFd stop_fd(OpenStopSignals());
  pollfd fds[1] = {{stop_fd.get(), POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 1, static_cast<int>(period.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw base::SystemError("poll", errno);
    }
    if (ready > 0 && TakeStop(stop_fd.get())) return;
    meanwhile();
  }
}

}  // namespace platform
