// Readiness under systemd: a unit of Type=notify waits for READY=1 before it counts as started.
// Outside systemd NOTIFY_SOCKET is unset and sd_notify does nothing.
#include "platform/service.h"

#include <systemd/sd-daemon.h>

namespace platform {

void NotifyReady() {
  // A failed notice is not worth ending the program for: systemd then reports the start as
  // timed out, which says more than anything the program could print.
  (void)sd_notify(0, "READY=1");
}

}  // namespace platform
