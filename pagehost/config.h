// The page host's settings file (--config FILE), read through the profile layer:
//
//   [application]      the application variables the pages see, NAME=VALUE (movie_conn=...)
//   [pagehost]         listen=ADDR:PORT, threads=N, codepage=<iconv name, default UTF-8>, the
//                      limits that keep what the internet sends within bounds (HostLimits), the
//                      front servers whose X-Forwarded-For is believed, access_log=yes|no,
//                      database_timeout=<seconds a database call of the component may wait,
//                      1 to 3600, default 30>, and status_listen=ADDR:PORT (none by default)
//
// movie_conn holds the database password, which is why it lives here and never on the command
// line. The component has its own copy of the record-store layer, which the host cannot reach:
// it learns the timeout as the application variable database_timeout (asp::kDatabaseTimeout),
// which the host sets from [pagehost] over any of that name in [application].
//
// Reading is done before the host serves and again at each reload (live_config.h); a result is
// then only read, from any thread.
#ifndef KAVRO_PAGEHOST_CONFIG_H_
#define KAVRO_PAGEHOST_CONFIG_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"

namespace pagehost {

struct ListenAddress {
  std::string host;  // without brackets for IPv6
  int port = 0;      // 0: any free port
};

// "127.0.0.1:8080", "[::1]:0", "localhost:80"; throws base::Error (kInvalidSetting).
ListenAddress ParseListenAddress(const std::string& text);

// Names compare without regard to ASCII case, as the page objects look them up.
using Variables = std::map<std::string, std::string, base::NoCaseLess>;

// What one client may make the host hold. A head over max_head_bytes or with more than
// max_headers lines is answered 431, a request target with more than max_parameters values 414, a
// body over max_body_bytes 413; a head not complete within head_timeout seconds of the connection
// being ready for it, a head and body not complete within request_timeout seconds, or a
// connection silent for idle_timeout seconds, is closed.
struct HostLimits {
  int max_head_bytes = 64 * 1024;
  int max_headers = 100;
  int max_parameters = 100;
  int max_body_bytes = 64 * 1024;
  int head_timeout = 10;
  int request_timeout = 30;
  int idle_timeout = 5;
  int max_connections = 4096;
  int max_connections_per_address = 64;  // 0: no limit; trusted proxies are never limited
};

struct HostConfig {
  ListenAddress listen{"127.0.0.1", 8080};
  int threads = 8;
  std::string codepage = "UTF-8";
  HostLimits limits;
  std::vector<std::string> trusted_proxies;  // numeric addresses, in their shortest form
  bool access_log = true;
  int database_timeout = base::kDefaultDatabaseTimeout;  // seconds
  // The status listener's address (status_server.h); none: no status listener.
  std::optional<ListenAddress> status_listen;
  Variables application;
};

// The numeric address `text` in its shortest form ("::ffff:127.0.0.1" -> "127.0.0.1"), or
// empty when it is no address.
std::string CanonicalAddress(const std::string& text);

// Reads FILE. A file that is missing, one that exists but cannot be read, and a malformed
// setting throw base::Error naming the file or the setting.
HostConfig ReadHostConfig(const std::string& path);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_CONFIG_H_
