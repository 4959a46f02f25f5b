// The program's side of the service manager: telling it when the program is ready to work.
// Safe from any thread.
#ifndef KAVRO_PLATFORM_SERVICE_H_
#define KAVRO_PLATFORM_SERVICE_H_

namespace platform {

// Tells the service manager that the program is ready (no-op outside systemd).
void NotifyReady();

}  // namespace platform

#endif  // KAVRO_PLATFORM_SERVICE_H_
