// The headless loop: the timer is a timerfd, the signals come from a signalfd, and poll() waits
// for either. Nothing is read while a handler runs, so ticks that fall due meanwhile pile up in
// the timerfd's expiry count and are delivered as one, and a click waits in the signalfd.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

#include "platform/events.h"
#include "base/error.h"

namespace platform {

namespace {

// The program's own numbers for failures that carry none.
constexpr long kOutOfMemory = 7;
constexpr long kInternalError = 51;

sigset_t ProgramSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : {SIGUSR1, SIGHUP, SIGTERM, SIGINT}) sigaddset(&set, signal_number);
  return set;
}

[[noreturn]] void ThrowErrno(const char* what) {
  const int number = errno;
  throw base::SystemError(what, number);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Pending {
  bool close = false;
  bool click = false;
  bool service_event = false;
};

// Takes every signal that is waiting; signals of one kind that arrived more than once count once.
Pending ReadSignals(int fd) {
  Pending pending;
  signalfd_siginfo info{};
  while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    switch (info.ssi_signo) {
      case SIGTERM:
      case SIGINT:
        pending.close = true;
        break;
      case SIGUSR1:
        pending.click = true;
        break;
      case SIGHUP:
        pending.service_event = true;
        break;
      default:
        break;
    }
  }
  return pending;
}

bool TimerExpired(int fd) {
  uint64_t expirations = 0;
  return read(fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations) &&
         expirations > 0;
}

int Loop(const EventHandlers& handlers, const LoopOptions& options) {
  const sigset_t signals = ProgramSignals();
  Fd signal_fd(signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
  if (signal_fd.get() < 0) ThrowErrno("signalfd");
  Fd timer_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (timer_fd.get() < 0) ThrowErrno("timerfd_create");

  if (handlers.load) handlers.load();

  const auto ms = options.interval.count();
  itimerspec period{};
  period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
  period.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  period.it_value = period.it_interval;
  if (timerfd_settime(timer_fd.get(), 0, &period, nullptr) != 0) ThrowErrno("timerfd_settime");
  if (options.ready) options.ready();

  pollfd fds[2] = {{signal_fd.get(), POLLIN, 0}, {timer_fd.get(), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("poll");
    }
    const Pending pending = ReadSignals(signal_fd.get());
    if (pending.close) return 0;
    if (pending.click && handlers.click) handlers.click();
    if (pending.service_event && handlers.service_event) handlers.service_event();
    if (TimerExpired(timer_fd.get()) && handlers.tick) handlers.tick();
  }
}

}  // namespace

void BlockProgramSignals() {
  const sigset_t signals = ProgramSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

std::string ReportFailure(const std::string& program_name, const std::exception& failure) {
  long number = kInternalError;
  std::string description = failure.what();
  if (const auto* error = dynamic_cast<const base::Error*>(&failure)) {
    number = error->number();
  } else if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
    number = system->code().value();
  } else if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    number = kOutOfMemory;
    description = "out of memory";
  }
  // One line, whatever the description holds.
  for (char& c : description) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string line = program_name + ": error " + std::to_string(number) + ": " + description;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return line;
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
