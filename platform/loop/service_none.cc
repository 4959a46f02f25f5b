// The service manager's notices where there is none to tell.
#include "platform/loop/service.h"

namespace platform {

void NotifyReady() {}

void NotifyStatus(const std::string&) {}

std::chrono::microseconds WatchdogInterval() { return std::chrono::microseconds(0); }

void NotifyWatchdog() {}

}  // namespace platform
