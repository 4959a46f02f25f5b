// The settings a running host serves with, and their replacement when SIGHUP asks for the
// settings file to be read again. Some settings are fixed once the host serves: the address it
// listens on (and its status listener's), its workers, and the limits the HTTP library sizes each
// connection by; a reload keeps those as they are and names each one whose change waits for a
// restart. The rest (the access log, the application variables and database_timeout, the code page,
// the body limit, the deadlines, the per-address limit and the trusted front servers) apply to the
// requests that begin after the reload.
//
// Every state stays for the life of the process: a page's Application object reads the variables
// of the state its request began under, and the component may keep that object past its page.
// Reloads are few, and a state is small.
//
// Thread rule: LiveConfig is safe for concurrent use; a request works with the snapshot it took
// (Current), which stays whole whatever a reload does meanwhile. ReloadedConfig is a plain
// function.
#ifndef KAVRO_PAGEHOST_LIVE_CONFIG_H_
#define KAVRO_PAGEHOST_LIVE_CONFIG_H_

#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "pagehost/config.h"

namespace pagehost {

// One state of the settings, with the secrets its application variables hold.
struct ServingConfig {
  HostConfig config;
  std::vector<std::string> secrets;  // ApplicationSecrets(config.application)
};

class LiveConfig {
 public:
  explicit LiveConfig(HostConfig first);
  std::shared_ptr<const ServingConfig> Current() const EXCLUDES(mutex_);
  void Replace(HostConfig next) EXCLUDES(mutex_);

 private:
  mutable base::Mutex mutex_;
  std::shared_ptr<const ServingConfig> current_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<const ServingConfig>> replaced_ GUARDED_BY(mutex_);
};

// The settings a reload serves with: those of `read` (the file as it is now), but for the ones
// fixed while the host serves, which stay as `running` has them; the names of those that `read`
// changes go to `*waiting` ("listen", "threads", ...).
HostConfig ReloadedConfig(const HostConfig& running, const HostConfig& read,
                          std::vector<std::string>* waiting);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_LIVE_CONFIG_H_
