// The program's side of the service manager: telling it that the program is ready, how its work
// goes, and that it is still alive. Outside a service manager (under systemd: NOTIFY_SOCKET
// unset) each does nothing. Safe from any thread; the event loops send the watchdog notice from
// their own thread only (service_notices.h), so that a handler that hangs stops it.
#ifndef KAVRO_PLATFORM_LOOP_SERVICE_H_
#define KAVRO_PLATFORM_LOOP_SERVICE_H_

#include <chrono>
#include <string>

namespace platform {

// READY=1: the program works.
void NotifyReady();

// STATUS=<text>: one line the service manager shows with the service (`systemctl status`); line
// breaks become blanks. The text goes out as given: it must never hold a secret.
void NotifyStatus(const std::string& text);

// How often the service manager wants to hear that the program is alive (systemd: the unit's
// WatchdogSec=), or zero when it does not ask.
std::chrono::microseconds WatchdogInterval();

// WATCHDOG=1: the program is alive.
void NotifyWatchdog();

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_SERVICE_H_
