// The HTTP side of the page host, made for the open internet: one event-driven thread holds every
// connection, however slow or idle its client, and hands each complete request to a fixed pool of
// `threads` workers that run whole pages (the component's page binding is per thread). Methods
// other than GET and POST, heads and bodies over their limits and unknown paths are answered
// without a page. Writes "pagehost: listening on <addr>:<port>" to standard error once it accepts
// connections, one access line per request, and one line per failed page.
#ifndef KAVRO_PAGEHOST_HTTP_SERVER_H_
#define KAVRO_PAGEHOST_HTTP_SERVER_H_

#include <functional>
#include <string>

#include "pagehost/config.h"
#include "pagehost/page_request.h"
#include "pagehost/reply.h"

namespace pagehost {

// The operation of a page path ("realplay", "download", "mediaplay"), or empty for any other path.
std::string OperationOfPath(const std::string& path);

// Runs one page request with the settings it was taken in under; throws when the page fails
// (base::Error for the component's failure), which makes the request's failure reply.
using PageRunner =
    std::function<HttpReply(const std::string& operation, const PageRequest&, const HostConfig&)>;

// Reads the settings file again (a reload); throws base::Error when it cannot be used.
using SettingsReader = std::function<HostConfig()>;

// Serves until SIGTERM or SIGINT, then returns 0 once the pages under way have ended. On SIGHUP
// the settings are read again with `read_again` (when given) and applied as live_config.h
// says; a file that cannot be used is logged and the running settings stay. Throws
// base::Error when the address cannot be listened on ("cannot listen on 127.0.0.1:8080: Address
// already in use"), std::system_error when the system will not make the workers' threads. Block
// SIGTERM and SIGINT before any thread starts.
int ServePages(const HostConfig& config, const PageRunner& run,
               const SettingsReader& read_again = {});

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_HTTP_SERVER_H_
