// How a request's head says where the request ends, held to the strict reading of HTTP/1.1: a head
// that one HTTP server could read as one request and another (a front server, a cache) as a
// different one, or as two, is refused, with the connection closed after the reply, so that what
// follows it on the connection is never taken for a request of its own. The HTTP library checks
// some of this; the rest is here. Plain functions.
#ifndef KAVRO_PAGEHOST_FRAMING_H_
#define KAVRO_PAGEHOST_FRAMING_H_

#include "pagehost/http_request.h"

namespace pagehost {

// 0 when the head of `raw` frames one request in one way only; otherwise the status to refuse it
// with: 400, or 501 for a transfer coding other than chunked. `line_whole`: the request line was
// exactly the method, one space, the target, one space and the version (the HTTP library hands on
// each of them only up to a NUL, so what follows one is seen only as a line longer than its parts).
int FramingRefusal(const RawRequest& raw, bool line_whole);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_FRAMING_H_
