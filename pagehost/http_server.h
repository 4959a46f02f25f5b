// The HTTP side of the page host: a thread-pooled server that maps the site's three pages to the
// component's operations and writes "pagehost: listening on <addr>:<port>" to standard error once
// it accepts connections. Each worker thread runs whole requests, so the component's per-thread
// page binding stays with the thread that made it.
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

// Runs one page request; it reports every failure in its reply and never throws.
using PageRunner = std::function<HttpReply(const std::string& operation, const PageRequest&)>;

// Serves until SIGTERM or SIGINT, then returns 0; returns 1 (after one line on standard error)
// when the address cannot be bound. Block SIGTERM and SIGINT before any thread starts.
int ServePages(const HostConfig& config, const PageRunner& run);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_HTTP_SERVER_H_
