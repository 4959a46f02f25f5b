// Reading an HTTP request into the page's Request collections: query string and form body
// (application/x-www-form-urlencoded) percent-decoded, cookie values percent-decoded, everything
// converted from the reply code page to UTF-8; the server variables of the classic host.
#ifndef KAVRO_PAGEHOST_HTTP_REQUEST_H_
#define KAVRO_PAGEHOST_HTTP_REQUEST_H_

#include <httplib.h>

#include <string>
#include <vector>

#include "pagehost/page_request.h"

namespace pagehost {

// `cookie_headers` are the Cookie header values as received (see head_recording_server.h).
// Throws base::Error (kTypeMismatch) for text that is not valid in `codepage`.
PageRequest ReadPageRequest(const httplib::Request& request,
                            const std::vector<std::string>& cookie_headers,
                            const std::string& codepage);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_HTTP_REQUEST_H_
