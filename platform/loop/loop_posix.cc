// The headless loop: the timer is a timerfd, the event signals come from a signalfd, the stop
// from the stop listener's eventfd, and poll() waits for any of them. Nothing is read while a
// handler runs, so ticks that fall due meanwhile pile up in the timerfd's expiry count and are
// delivered as one, and a click waits in its signalfd; only the stop is looked at between the
// handlers of one turn.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/error.h"
#include "platform/loop/handler_runner.h"
#include "platform/loop/loop.h"
#include "platform/loop/program_signals_linux.h"
#include "platform/loop/service_notices.h"
#include "platform/loop/stop_listener.h"
#include "platform/unique_fd_posix.h"

namespace platform {

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  const int number = errno;
  throw base::SystemError(what, number);
}

// The events of one turn: signals of one kind that arrived more than once count once.
struct Pending {
  bool click = false;
  bool service_event = false;
};

Pending TakeEvents(int fd) {
  Pending pending;
  for (SignalEvent event; (event = TakeEvent(fd)) != SignalEvent::kNone;) {
    if (event == SignalEvent::kClick) pending.click = true;
    if (event == SignalEvent::kServiceEvent) pending.service_event = true;
  }
  return pending;
}

bool TimerExpired(int fd) {
  uint64_t expirations = 0;
  return read(fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations) &&
         expirations > 0;
}

int PollTimeout(const ServiceNotices& notices) {
  const std::optional<std::chrono::milliseconds> left = notices.TimeToNextNotice();
  return left ? static_cast<int>(left->count()) : -1;
}

int Loop(const EventHandlers& handlers, const LoopOptions& options) {
  StopListener stops(options.stop_during_handler);
  const UniqueFd event_fd(OpenEventSignals());
  const UniqueFd timer_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer_fd.valid()) ThrowErrno("timerfd_create");
  ServiceNotices notices(options.ready_after_first_handler);
  HandlerRunner runner(options, stops, notices);

  if (handlers.load) handlers.load();

  const auto ms = options.interval.count();
  itimerspec period{};
  period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
  period.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  period.it_value = period.it_interval;
  if (timerfd_settime(timer_fd.get(), 0, &period, nullptr) != 0) ThrowErrno("timerfd_settime");
  if (options.ready) options.ready();

  pollfd fds[3] = {
      {stops.fd(), POLLIN, 0}, {event_fd.get(), POLLIN, 0}, {timer_fd.get(), POLLIN, 0}};
  for (;;) {
    notices.Poll();
    if (poll(fds, 3, PollTimeout(notices)) < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("poll");
    }
    if (stops.stopped()) return 0;
    const Pending pending = TakeEvents(event_fd.get());
    if (pending.click && handlers.click && !runner.Run(handlers.click)) return 0;
    if (pending.service_event && handlers.service_event && !runner.Run(handlers.service_event)) {
      return 0;
    }
    if (TimerExpired(timer_fd.get()) && handlers.tick && !runner.Run(handlers.tick)) return 0;
  }
}

}  // namespace

void BlockProgramSignals() {
  const sigset_t signals = ProgramSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  // A write to a pipe whose reader has gone (standard error, after a log collector died) is a
  // failed write (EPIPE) that the log counts, not the end of the program in the middle of a pass.
  signal(SIGPIPE, SIG_IGN);
}

int RunHeadlessLoop(const EventHandlers& handlers, const LoopOptions& options) {
  try {
    return Loop(handlers, options);
  } catch (const std::exception& failure) {
    ReportFailure(options.program_name, failure);
    return 1;
  }
}

}  // namespace platform
