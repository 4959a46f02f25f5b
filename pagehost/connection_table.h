// The connections the host holds, for the two limits it keeps itself: how many may come from one
// address (front servers exempt: every visitor comes through them), and how long a client may take
// to send a request's head. The HTTP library's own timeout counts silence only, so a client that
// sends a byte now and then would otherwise hold its connection for ever. Connections are known by
// their socket, which stays theirs until Closed. Safe for concurrent use from multiple threads.
#ifndef KAVRO_PAGEHOST_CONNECTION_TABLE_H_
#define KAVRO_PAGEHOST_CONNECTION_TABLE_H_

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace pagehost {

class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  // `per_address`: 0 for no limit.
  ConnectionTable(int per_address, std::vector<std::string> exempt,
                  std::chrono::seconds head_timeout);

  // Whether one more connection from `address` stays within the limit.
  bool MayAccept(const std::string& address) const EXCLUDES(mutex_);

  // A connection from `address`, now waiting for the head of its first request.
  void Opened(int socket, const std::string& address, Clock::time_point now) EXCLUDES(mutex_);
  // Its head is complete: no deadline while the request runs.
  void HeadDone(int socket) EXCLUDES(mutex_);
  // Its reply went out: the next request's head is due within the timeout from now.
  void RequestDone(int socket, Clock::time_point now) EXCLUDES(mutex_);
  void Closed(int socket) EXCLUDES(mutex_);

  // Calls `close` for every connection whose head is overdue at `now`, while no connection can
  // be Closed (so the socket is still the connection's); returns how many.
  int CloseOverdue(Clock::time_point now, const std::function<void(int socket)>& close)
      EXCLUDES(mutex_);

 private:
  struct Connection {
    std::string address;
    bool waiting_for_head = true;
    Clock::time_point due;
  };

  const int per_address_;
  const std::vector<std::string> exempt_;
  const std::chrono::seconds head_timeout_;
  mutable base::Mutex mutex_;
  std::map<int, Connection> connections_ GUARDED_BY(mutex_);
  std::map<std::string, int> per_address_count_ GUARDED_BY(mutex_);
};

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_CONNECTION_TABLE_H_
