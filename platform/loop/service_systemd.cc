// The service manager's notices under systemd (sd_notify). A unit of Type=notify waits for
// READY=1 before it counts as started; with WatchdogSec= it restarts a service that has not said
// WATCHDOG=1 for that long.
#include <systemd/sd-daemon.h>

#include <cstdint>
#include <string>

#include "platform/loop/service.h"

namespace platform {

// A notice that cannot be sent is not worth ending the program for: systemd then reports the
// start as timed out, or the watchdog as missed, which says more than the program could print.

void NotifyReady() { (void)sd_notify(0, "READY=1"); }

void NotifyStatus(const std::string& text) {
  std::string message = "STATUS=" + text;
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  (void)sd_notify(0, message.c_str());
}

std::chrono::microseconds WatchdogInterval() {
  uint64_t usec = 0;
  // Also checks WATCHDOG_PID: a child the service started does not take its parent's watchdog.
  if (sd_watchdog_enabled(0, &usec) <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(usec));
}

void NotifyWatchdog() { (void)sd_notify(0, "WATCHDOG=1"); }

}  // namespace platform
