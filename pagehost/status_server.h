// The status listener: a second HTTP listener, off unless [pagehost] status_listen= names an
// address (keep it on loopback, or behind a firewall: it tells how the site is doing), that
// answers GET /healthz (200 "ok" when the central database answers, 503 with the reason
// otherwise) and GET /metrics (metrics.h, in the Prometheus text format); anything else is 404.
// It serves on a thread of its own, one request at a time, so that a slow database check holds
// up only the status pages, never the site's.
//
// Thread rule: made and destroyed on the host's main thread; `healthy` and `metrics` are called
// on the listener's thread.
#ifndef KAVRO_PAGEHOST_STATUS_SERVER_H_
#define KAVRO_PAGEHOST_STATUS_SERVER_H_

#include <functional>
#include <optional>
#include <string>

#include "pagehost/config.h"

struct MHD_Daemon;

namespace pagehost {

struct StatusPages {
  // Nullopt when the central database answered; otherwise why not, without secrets.
  std::function<std::optional<std::string>()> health_problem;
  std::function<std::string()> metrics;
};

class StatusServer {
 public:
  // Listens on `address` and serves; throws base::Error when it cannot listen. Writes
  // "pagehost: status listening on ADDR:PORT".
  StatusServer(const ListenAddress& address, StatusPages pages);
  ~StatusServer();
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

 private:
  StatusPages pages_;
  int listen_fd_ = -1;
  MHD_Daemon* daemon_ = nullptr;
};

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_STATUS_SERVER_H_
