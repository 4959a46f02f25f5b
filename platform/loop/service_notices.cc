// The loops' own notices to the service manager, timed on the steady clock.
#include "platform/loop/service_notices.h"

#include "platform/loop/service.h"

namespace platform {

ServiceNotices::ServiceNotices(bool ready_after_first_handler)
    : ready_pending_(ready_after_first_handler),
      watchdog_every_(std::chrono::duration_cast<Clock::duration>(WatchdogInterval() / 2)),
      next_watchdog_(Clock::now()) {}

std::optional<std::chrono::milliseconds> ServiceNotices::TimeToNextNotice() const {
  if (watchdog_every_ == Clock::duration::zero()) return std::nullopt;
  const Clock::duration left = next_watchdog_ - Clock::now();
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  // Rounded up, so that a wait of that long finds the notice due.
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

void ServiceNotices::Poll() {
  if (watchdog_every_ == Clock::duration::zero()) return;
  const Clock::time_point now = Clock::now();
  if (now < next_watchdog_) return;
  NotifyWatchdog();
  next_watchdog_ = now + watchdog_every_;
}

void ServiceNotices::HandlerReturned() {
  if (ready_pending_) {
    ready_pending_ = false;
    NotifyReady();
  }
  Poll();
}

}  // namespace platform
