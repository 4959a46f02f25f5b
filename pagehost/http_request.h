// Reading an HTTP request, as it came off the wire, into the page's Request collections: the
// query string and a form body (application/x-www-form-urlencoded) split and percent-decoded,
// cookie values percent-decoded, the server variables of a page host. Nothing is converted from
// the code page here (page_request.h does that when a page asks). Plain functions.
#ifndef KAVRO_PAGEHOST_HTTP_REQUEST_H_
#define KAVRO_PAGEHOST_HTTP_REQUEST_H_

#include <string>
#include <utility>
#include <vector>

#include "pagehost/config.h"
#include "pagehost/page_request.h"

namespace pagehost {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

struct RawRequest {
  std::string method;
  std::string target;  // as received: the path, and the query after the first "?"
  std::string version;
  HeaderLines headers;  // in order, values as received
  std::string body;
  std::string peer_address;  // numeric
  int peer_port = 0;
  std::string local_address;
  int local_port = 0;
};

// The path of a request target: what comes before the first "?".
std::string TargetPath(const std::string& target);

// The client's address: the peer's, or, when the peer is one of `trusted_proxies`, the address
// that the last of them put into X-Forwarded-For (read from the right, past every trusted one).
// An entry that is no address leaves the peer's.
std::string ClientAddress(const std::string& peer, const HeaderLines& headers,
                          const std::vector<std::string>& trusted_proxies);

PageRequest ReadPageRequest(const RawRequest& raw, const HostConfig& config);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_HTTP_REQUEST_H_
