// The host's lines about requests on standard error: one access line per request, and one line
// per failed page that carries the request id its visitor was shown. What a client sent reaches a
// line only as the page's path and the values of id and id1, with every byte that is not plain
// printable ASCII written as %XX, so that no request can forge or split a line. Plain functions;
// NewRequestId is safe from any thread.
#ifndef KAVRO_PAGEHOST_REQUEST_LOG_H_
#define KAVRO_PAGEHOST_REQUEST_LOG_H_

#include <string>

#include "base/error.h"

namespace pagehost {

// "<8 hex digits of this run>-<sequence>": unique within a run, and across runs in all
// likelihood.
std::string NewRequestId();

// "pagehost: <id> GET /download 200 12 ms 192.0.2.7 id=7 id1=3 outcome=handed-out points=10";
// status 0 when no reply went out. `page_log` is what the page added to its line (HttpReply's
// log, each entry after a blank). `end`, when given, says how a request ended that no reply
// ended: "... 0 30000 ms 192.0.2.7 id=7 (deadline)".
std::string AccessLine(const std::string& request_id, const std::string& method,
                       const std::string& target, int status, long milliseconds,
                       const std::string& client, const std::string& end = "",
                       const std::string& page_log = "");

// "pagehost: <id> /download failed: error <number>: <description>"
std::string FailureLine(const std::string& request_id, const std::string& target,
                        const base::Error& error);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_REQUEST_LOG_H_
