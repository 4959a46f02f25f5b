// The connections the host holds, for the limits it keeps itself: how many may come from one
// address (front servers exempt: every visitor comes through them), how long a client may take to
// send a request's head, and how long the whole request, head and body. The HTTP library's own
// timeout counts silence only, so a client that sends a byte now and then would otherwise hold its
// connection for ever. Connections are known by their socket, which stays theirs until Closed.
// Safe for concurrent use from multiple threads.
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

  // `per_address`: 0 for no limit. A request's head is due within `head_timeout`, and its head
  // and body within `request_timeout`, of the connection being ready for it.
  ConnectionTable(int per_address, std::vector<std::string> exempt,
                  std::chrono::seconds head_timeout, std::chrono::seconds request_timeout);

  // New limits, for the connections that open and the requests that begin from now on (a reload
  // of the settings); the ones under way keep the deadline they were given.
  void SetLimits(int per_address, std::vector<std::string> exempt,
                 std::chrono::seconds head_timeout, std::chrono::seconds request_timeout)
      EXCLUDES(mutex_);
  // Whether one more connection from `address` stays within the limit.
  bool MayAccept(const std::string& address) const EXCLUDES(mutex_);

  // A connection from `address`, now waiting for the head of its first request.
  void Opened(int socket, const std::string& address, Clock::time_point now) EXCLUDES(mutex_);
  // Its head is complete: the body is due by the request's deadline.
  void HeadDone(int socket) EXCLUDES(mutex_);
  // The whole request is in and runs: no deadline while it does (the page bounds its own waits).
  void BodyDone(int socket) EXCLUDES(mutex_);
  // Its reply went out: the next request is due within the timeouts from now.
  void RequestDone(int socket, Clock::time_point now) EXCLUDES(mutex_);
  // The connections open now.
  int Count() const EXCLUDES(mutex_);
  // Whether CloseOverdue closed it.
  bool WasCut(int socket) const EXCLUDES(mutex_);
  void Closed(int socket) EXCLUDES(mutex_);

  // Calls `close` for every connection whose request is overdue at `now`, while no connection can
  // be Closed (so the socket is still the connection's); returns how many.
  int CloseOverdue(Clock::time_point now, const std::function<void(int socket)>& close)
      EXCLUDES(mutex_);

 private:
  enum class Phase { kHead, kBody, kRunning };
  struct Connection {
    std::string address;
    Phase phase = Phase::kHead;
    Clock::time_point ready;  // since when the current request is awaited
    bool cut = false;
  };

  Clock::time_point Due(const Connection& connection) const REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  int per_address_ GUARDED_BY(mutex_);
  std::vector<std::string> exempt_ GUARDED_BY(mutex_);
  std::chrono::seconds head_timeout_ GUARDED_BY(mutex_);
  std::chrono::seconds request_timeout_ GUARDED_BY(mutex_);
  std::map<int, Connection> connections_ GUARDED_BY(mutex_);
  std::map<std::string, int> per_address_count_ GUARDED_BY(mutex_);
};

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_CONNECTION_TABLE_H_
