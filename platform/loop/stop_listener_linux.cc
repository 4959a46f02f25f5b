// The stop signals through a signalfd read on the listener's thread, told to the loop through an
// eventfd.
#include "platform/loop/stop_listener.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>

#include <cstdint>
#include <utility>

#include "base/error.h"
#include "platform/loop/program_signals_linux.h"

namespace platform {

namespace {

int NewEventFd() {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw base::SystemError("eventfd", errno);
  return fd;
}

void Post(int fd) {
  const uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);
}

// A stop signal that has come but that the listener has not taken yet.
bool StopPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

}  // namespace

StopListener::StopListener(std::function<void()> during_handler)
    : during_handler_(std::move(during_handler)),
      stop_fd_(OpenStopSignals()),
      wake_fd_(NewEventFd()),
      end_fd_(NewEventFd()) {
  thread_ = std::thread([this] { Listen(); });
}

// A stop the loop saw as pending, and ended for, is taken here if the listener did not come to
// it: it is not left for a loop after this one.
StopListener::~StopListener() {
  Post(end_fd_.get());
  thread_.join();
  while (TakeStop(stop_fd_.get())) {
  }
}

void StopListener::TakeWakeup() const {
  uint64_t count = 0;
  (void)!read(wake_fd_.get(), &count, sizeof count);
}

// The listener marks a stop before it takes the signal, so that between the two a stop is still
// seen: as pending, then as marked.
bool StopListener::stopped() const {
  base::MutexLock lock(mutex_);
  return stopped_ || StopPending();
}

bool StopListener::BeginHandler() {
  base::MutexLock lock(mutex_);
  if (stopped_ || StopPending()) return false;
  in_handler_ = true;
  return true;
}

void StopListener::EndHandler() {
  base::MutexLock lock(mutex_);
  in_handler_ = false;
}

void StopListener::Listen() {
  pollfd fds[2] = {{stop_fd_.get(), POLLIN, 0}, {end_fd_.get(), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // nothing to listen with: the loop still ends at its next handler's failure
    }
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    bool during = false;
    {
      base::MutexLock lock(mutex_);
      during = !stopped_ && in_handler_;
      stopped_ = true;
    }
    while (TakeStop(stop_fd_.get())) {
    }
    Post(wake_fd_.get());
    // The handler may end meanwhile: what this cuts short then is only what comes after it,
    // which the loop does not run anyway.
    if (during && during_handler_) during_handler_();
  }
}

}  // namespace platform
