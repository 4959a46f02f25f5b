// No service manager that starts programs through an interface of its own: systemd runs the
// service build as a plain program, from the package's unit.
#include <cerrno>

#include "base/error.h"
#include "platform/loop/service_host.h"

namespace platform {

std::optional<int> RunAsService(const std::string&, const std::function<int()>&) {
  return std::nullopt;
}

void InstallService(const std::string& name, const std::string&, const std::vector<std::string>&) {
  throw base::Error(ENOTSUP, "the service " + name + " is the package's systemd unit here");
}

void UninstallService(const std::string& name) {
  throw base::Error(ENOTSUP, "the service " + name + " is the package's systemd unit here");
}

}  // namespace platform
