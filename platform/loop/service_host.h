// The service build under a service manager that starts programs through an interface of its
// own (Windows: the service control dispatcher), and registering it there. Under systemd the
// service is a plain program that the package's unit starts, and these find no such manager.
//
// On Windows the service's control codes are: stop and shutdown, which end the loop after the
// running pass (RequestStop, loop_win32.h), and kServiceEventControl, the service-host event that
// runs one pass (the loop's service event). The service is reported running once the loop says
// it is ready (NotifyReady, service.h), and stopped when `run` returns.
//
// Thread rule: call RunAsService from the program's main thread, once; `run` then runs on the
// service's own thread.
#ifndef KAVRO_PLATFORM_LOOP_SERVICE_HOST_H_
#define KAVRO_PLATFORM_LOOP_SERVICE_HOST_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The user-defined control code (128 to 255 are the program's) that is the service-host event.
inline constexpr unsigned long kServiceEventControl = 128;

// Runs `run` as the service `name` when the service manager started the program, and returns
// its status; nullopt when it did not (started from a console): then the program runs as a plain
// one. Throws base::Error when the service manager cannot be answered.
std::optional<int> RunAsService(const std::string& name, const std::function<int()>& run);

// Registers the running program as the service `name`, started with the system, its command
// line the program's own path followed by `arguments` (each quoted). Throws base::Error, also
// where services are not registered this way.
void InstallService(const std::string& name, const std::string& display_name,
                    const std::vector<std::string>& arguments);

// Removes the service `name` from the service manager. Throws base::Error.
void UninstallService(const std::string& name);

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_SERVICE_HOST_H_
