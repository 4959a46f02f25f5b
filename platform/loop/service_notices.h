// What an event loop (loop_posix.cc, window_fltk.cc) tells the service manager by itself: READY=1
// once the first handler has returned normally, when the loop's options ask for it (so that a
// start whose first pass fails is a failed start), and WATCHDOG=1 at half the interval that the
// service manager asks for, sent while the loop waits and between handlers but never during one,
// so that a handler that hangs longer than the interval gets the program restarted.
// For the thread that runs the loop.
#ifndef KAVRO_PLATFORM_LOOP_SERVICE_NOTICES_H_
#define KAVRO_PLATFORM_LOOP_SERVICE_NOTICES_H_

#include <chrono>
#include <optional>

namespace platform {

class ServiceNotices {
 public:
  explicit ServiceNotices(bool ready_after_first_handler);

  // How long the loop may wait before it must call Poll(); nullopt: as long as it likes.
  std::optional<std::chrono::milliseconds> TimeToNextNotice() const;

  // Sends the watchdog notice when it is due.
  void Poll();

  // A handler has returned normally.
  void HandlerReturned();

 private:
  using Clock = std::chrono::steady_clock;
  bool ready_pending_;
  Clock::duration watchdog_every_;  // zero: no watchdog
  Clock::time_point next_watchdog_;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_SERVICE_NOTICES_H_
