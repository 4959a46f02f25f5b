// The page host's settings file (--config FILE), read through the profile layer:
//
//   [application]      the application variables the pages see, NAME=VALUE (movie_conn=...)
//   [pagehost]         listen=ADDR:PORT, threads=N, codepage=<iconv name, default UTF-8>,
//                      database_timeout=<seconds a database call of the component may wait,
//                      1 to 3600, default 30>
//
// movie_conn holds the database password, which is why it lives here and never on the command
// line. The component has its own copy of the record-store layer, which the host cannot reach:
// it learns the timeout as the application variable database_timeout (asp::kDatabaseTimeout),
// which the host sets from [pagehost] over any of that name in [application].
//
// Reading is done once, before the host serves; the result is then only read, from any thread.
#ifndef KAVRO_PAGEHOST_CONFIG_H_
#define KAVRO_PAGEHOST_CONFIG_H_

#include <map>
#include <string>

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

struct HostConfig {
  ListenAddress listen{"127.0.0.1", 8080};
  int threads = 8;
  std::string codepage = "UTF-8";
  int database_timeout = 30;  // seconds
  Variables application;
};

// Reads FILE; a missing file or a malformed setting throws base::Error (kInvalidSetting).
HostConfig ReadHostConfig(const std::string& path);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_CONFIG_H_
