// The page host's start-up: the class zelt.mox found through the registry file and its library
// loaded, which serving and --check share; and --check itself, which reads the settings file,
// loads the component, makes one object and logs in with movie_conn, without listening or
// writing anything. Plain functions: call them from the main thread, before serving.
#ifndef KAVRO_PAGEHOST_HOST_CHECK_H_
#define KAVRO_PAGEHOST_HOST_CHECK_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "pagehost/config.h"
#include "platform/com/com.h"
#include "platform/com/com_call.h"

namespace pagehost {

// The class factory of zelt.mox, its library loaded for the life of the process. Throws
// base::Error naming the registry file or the library when either cannot be used.
com::Ptr<com::IClassFactory> PageClassFactory();

// Why the central database did not answer a statement on movie_conn within `timeout`, without
// any secret of `config`; nullopt when it answered. For --check and the status listener's
// /healthz.
std::optional<base::Error> DatabaseProblem(const HostConfig& config, std::chrono::seconds timeout);

// The problems --check finds with the settings file at `config_path`, each one failure whose
// description names what it concerns, without any secret of the file; empty when none. A file
// that cannot be read, and a component that cannot be loaded, end the list: nothing after them
// can be looked at.
std::vector<base::Error> CheckHost(const std::string& config_path);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_HOST_CHECK_H_
